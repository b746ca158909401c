# A tool of the screen-reader test: a client of the setup window's accessible object and
# its events, in a process of its own. libuuid before liboleacc: both define IID_IAccessible.
add_executable(reader_client ${CMAKE_CURRENT_LIST_DIR}/reader_client.cpp)
target_compile_options(reader_client PRIVATE ${ORVELUND_WARNINGS})
target_link_options(reader_client PRIVATE -municode)
target_link_libraries(reader_client PRIVATE ole32 oleaut32 uuid oleacc)
