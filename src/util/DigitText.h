// SPDX-License-Identifier: MIT
// Fixed-width decimal fields for date texts written without a formatter.
#pragma once

/// Writes value (0 or more) as exactly width digits at out, zero-padded on
/// the left; a larger value keeps only its last width digits.
void WriteDigits(char* out, int value, int width);

/// Writes "yyyy-MM-ddTHH:mm:ss" (19 characters, no terminator) at out; each
/// field must fit its width.
void WriteIsoDateTime(char* out, int year, int month, int day, int hour, int minute, int second);
