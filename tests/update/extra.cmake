# SPDX-License-Identifier: MIT
# The screen tests type into their fields through QTest.
target_link_libraries(${target} PRIVATE Qt6::Test)
