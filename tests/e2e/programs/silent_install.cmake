# Installer variant of the silent-install tests: a pack whose second entry inflates to
# 256 MiB (the largest entry the reader accepts), so that a run with little memory fails
# to allocate its buffer.
set(HUGE_ENTRY_PACK ${CMAKE_CURRENT_BINARY_DIR}/huge_entry.pak)
set(HUGE_ENTRY_RAW ${CMAKE_CURRENT_BINARY_DIR}/huge_entry.raw)
add_custom_command(
    OUTPUT ${HUGE_ENTRY_PACK}
    COMMAND truncate -s 268435456 ${HUGE_ENTRY_RAW}
    COMMAND ${ORVELUND_PACK_TOOL} assemble ${HUGE_ENTRY_PACK}
            OrvelundLauncher.exe=$<TARGET_FILE:OrvelundLauncher> big.bin=${HUGE_ENTRY_RAW}
    COMMAND ${CMAKE_COMMAND} -E remove ${HUGE_ENTRY_RAW}
    DEPENDS OrvelundLauncher ${ORVELUND_PACK_TOOL}
    COMMENT "Packing the huge-entry test payload")
add_custom_target(huge_entry_pack DEPENDS ${HUGE_ENTRY_PACK})
orvelund_setup_exe(OrvelundSetupHugeEntry OrvelundSetupHugeEntry PACK ${HUGE_ENTRY_PACK})
add_dependencies(OrvelundSetupHugeEntry huge_entry_pack)
