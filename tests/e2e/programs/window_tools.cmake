# A tool of the window tests: the foreground window and the top-level windows of a title,
# as the window system sees them.
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_compile_options(window_probe PRIVATE ${ORVELUND_WARNINGS})
target_link_options(window_probe PRIVATE -municode)
