# SPDX-License-Identifier: MIT
# Screen tests send keys and pointer events through QTest.
target_link_libraries(${target} PRIVATE Qt6::Test)
