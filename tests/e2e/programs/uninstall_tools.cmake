# Tools of the uninstaller's end-to-end tests: reading a message box's text, looking at the
# registry, and a program of an installation that keeps running.
add_executable(box_text ${CMAKE_CURRENT_LIST_DIR}/box_text.cpp)
target_compile_options(box_text PRIVATE ${ORVELUND_WARNINGS})
target_link_options(box_text PRIVATE -municode)
add_executable(busy_program WIN32 ${CMAKE_CURRENT_LIST_DIR}/busy_program.cpp)
target_compile_options(busy_program PRIVATE ${ORVELUND_WARNINGS})
target_link_options(busy_program PRIVATE -municode)
# Looks at the registry for the tests, one question a line, without a program start each.
add_executable(registry_probe ${CMAKE_CURRENT_LIST_DIR}/registry_probe.cpp)
target_compile_options(registry_probe PRIVATE ${ORVELUND_WARNINGS})
target_link_options(registry_probe PRIVATE -municode)
target_link_libraries(registry_probe PRIVATE advapi32)
# Opens a file through the shell as a double click does, starts a command line that holds
# text a Unix command line cannot carry, or writes a plain shell link.
add_executable(shell_start ${CMAKE_CURRENT_LIST_DIR}/shell_start.cpp)
target_compile_options(shell_start PRIVATE ${ORVELUND_WARNINGS})
target_link_options(shell_start PRIVATE -municode)
target_link_libraries(shell_start PRIVATE shell32 ole32 uuid)
