# Installer variants of the path tests:
# - OrvelundSetupHostileNames: the launcher and the entries of hostile_names.py (device
#   names, zero bytes, parent steps...), written by that script;
# - OrvelundSetupTiny: a payload of 250 KB (launcher, client, loader library) that fits a
#   1 MiB disk, while the installer's own copy does not.
find_program(PYTHON3 python3 REQUIRED)
set(HOSTILE_NAMES_PACK ${CMAKE_CURRENT_BINARY_DIR}/hostile_names.pak)
add_custom_command(
    OUTPUT ${HOSTILE_NAMES_PACK}
    COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/../support/hostile_names.py ${HOSTILE_NAMES_PACK}
            $<TARGET_FILE:OrvelundLauncher>
    DEPENDS OrvelundLauncher ${CMAKE_CURRENT_LIST_DIR}/../support/hostile_names.py
    COMMENT "Packing the hostile-name test payload")
add_custom_target(hostile_names_pack DEPENDS ${HOSTILE_NAMES_PACK})
orvelund_setup_exe(OrvelundSetupHostileNames OrvelundSetupHostileNames PACK ${HOSTILE_NAMES_PACK})
add_dependencies(OrvelundSetupHostileNames hostile_names_pack)

set(TINY_PACK ${CMAKE_CURRENT_BINARY_DIR}/tiny.pak)
add_custom_command(
    OUTPUT ${TINY_PACK}
    COMMAND ${ORVELUND_PACK_TOOL} assemble ${TINY_PACK}
            OrvelundLauncher.exe=$<TARGET_FILE:OrvelundLauncher>
            OrvelundClient.exe=$<TARGET_FILE:OrvelundClient>
    DEPENDS OrvelundLauncher OrvelundClient ${ORVELUND_PACK_TOOL}
    COMMENT "Packing the tiny test payload")
add_custom_target(tiny_pack DEPENDS ${TINY_PACK})
orvelund_setup_exe(OrvelundSetupTiny OrvelundSetupTiny PACK ${TINY_PACK})
add_dependencies(OrvelundSetupTiny tiny_pack)
