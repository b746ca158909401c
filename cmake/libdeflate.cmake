# libdeflate from Debian's source package (unpacked by scripts/bootstrap): the pack's
# inflater in the installer and the pack tool, and the pack writer's deflater.
#
#   orvelund_libdeflate(<target> [<extra compile option>...])
#
# adds it as a static library for the current toolchain. The sources come from the folder
# in the cache variable ORVELUND_LIBDEFLATE_DIR.
set(ORVELUND_LIBDEFLATE_DIR "" CACHE PATH "libdeflate sources (fetched by scripts/bootstrap)")

function(orvelund_libdeflate target)
    if(NOT EXISTS "${ORVELUND_LIBDEFLATE_DIR}/libdeflate.h")
        message(FATAL_ERROR "No libdeflate sources in '${ORVELUND_LIBDEFLATE_DIR}' "
                            "(configure through scripts/build after scripts/bootstrap)")
    endif()
    file(GLOB sources ${ORVELUND_LIBDEFLATE_DIR}/lib/*.c ${ORVELUND_LIBDEFLATE_DIR}/lib/*/*.c)
    add_library(${target} STATIC ${sources})
    set_target_properties(${target} PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON)
    target_include_directories(${target} SYSTEM PUBLIC ${ORVELUND_LIBDEFLATE_DIR})
    # Its own code: built as its authors build it, without our warning set.
    target_compile_options(${target} PRIVATE -O2 -fomit-frame-pointer -w ${ARGN})
endfunction()
