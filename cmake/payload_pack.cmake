# orvelund_payload_pack(<target> <pack file> <payload folder> [DEPENDS <target>...])
#
# Packs the payload folder into the pack file with ORVELUND_PACK_TOOL, and packs it again
# whenever anything in the folder changes: a file added, removed, renamed or rewritten.
# Every build writes a listing of the folder (names, kinds, sizes, times) beside the pack,
# touching the file only when the listing differs, and the pack's rule depends on it.
# <target> builds the pack; the DEPENDS targets make the folder's files.
function(orvelund_payload_pack target pack folder)
    cmake_parse_arguments(arg "" "" "DEPENDS" ${ARGN})
    set(listing ${pack}.listing)
    add_custom_target(${target}_listing
        COMMAND ${ORVELUND_PACK_TOOL} listing "${folder}" ${listing}
        BYPRODUCTS ${listing}
        VERBATIM)
    if(arg_DEPENDS)
        add_dependencies(${target}_listing ${arg_DEPENDS})
    endif()
    add_custom_command(
        OUTPUT ${pack}
        COMMAND ${ORVELUND_PACK_TOOL} create "${folder}" ${pack}
        DEPENDS ${listing} ${ORVELUND_PACK_TOOL}
        COMMENT "Packing ${folder}"
        VERBATIM)
    add_custom_target(${target} DEPENDS ${pack})
    add_dependencies(${target} ${target}_listing)
endfunction()
