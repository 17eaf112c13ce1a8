// SPDX-License-Identifier: MIT
#include "util/DigitText.h"

// Fills the caller's buffer with decimal digits, the date writer placing each field at a fixed
// offset.
void WriteDigits(char* out, int value, int width)
{
    // Goes from the last digit back: 7 at width 2 stores '7', then '0'.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        out[i] = char('0' + value % 10);
}

void WriteIsoDateTime(char* out, int year, int month, int day, int hour, int minute, int second)
{
    WriteDigits(out, year, 4);
    out[4] = '-';
    WriteDigits(out + 5, month, 2);
    out[7] = '-';
    WriteDigits(out + 8, day, 2);
    out[10] = 'T';
    WriteDigits(out + 11, hour, 2);
    out[13] = ':';
    WriteDigits(out + 14, minute, 2);
    out[16] = ':';
    // Fills out[17] and out[18], the last bytes written.
    WriteDigits(out + 17, second, 2);
}
