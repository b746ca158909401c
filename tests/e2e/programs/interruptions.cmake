# Installer variants of the interruption and free-space tests: OrvelundSetupManyFiles, the
# launcher and 320 files of 16 KiB (many_files.py), long enough to be stopped at points
# spread over a run.
find_program(PYTHON3 python3 REQUIRED)
set(MANY_FILES_PACK ${CMAKE_CURRENT_BINARY_DIR}/many_files.pak)
add_custom_command(
    OUTPUT ${MANY_FILES_PACK}
    COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/../support/many_files.py ${MANY_FILES_PACK}
            $<TARGET_FILE:OrvelundLauncher> ${ORVELUND_PACK_TOOL}
    DEPENDS OrvelundLauncher ${ORVELUND_PACK_TOOL} ${CMAKE_CURRENT_LIST_DIR}/../support/many_files.py
    COMMENT "Packing the many-files test payload")
add_custom_target(many_files_pack DEPENDS ${MANY_FILES_PACK})
orvelund_setup_exe(OrvelundSetupManyFiles OrvelundSetupManyFiles PACK ${MANY_FILES_PACK})
add_dependencies(OrvelundSetupManyFiles many_files_pack)

# OrvelundSetupTinyFiles, for the free-space test: the launcher and 1,000 files of 100 bytes,
# whose bytes are few but which take a whole allocation unit each.
set(TINY_FILES_PACK ${CMAKE_CURRENT_BINARY_DIR}/tiny_files.pak)
add_custom_command(
    OUTPUT ${TINY_FILES_PACK}
    COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/../support/many_files.py ${TINY_FILES_PACK}
            $<TARGET_FILE:OrvelundLauncher> ${ORVELUND_PACK_TOOL} 10 100 100
    DEPENDS OrvelundLauncher ${ORVELUND_PACK_TOOL} ${CMAKE_CURRENT_LIST_DIR}/../support/many_files.py
    COMMENT "Packing the tiny-files test payload")
add_custom_target(tiny_files_pack DEPENDS ${TINY_FILES_PACK})
orvelund_setup_exe(OrvelundSetupTinyFiles OrvelundSetupTinyFiles PACK ${TINY_FILES_PACK})
add_dependencies(OrvelundSetupTinyFiles tiny_files_pack)
