# The benchmark's installers: a large synthetic payload (64 MiB raw, eleven entries: a
# 19 MiB data file, then the largest, a 35 MiB client; program-like and incompressible
# data) and one of 20,000 small files (40 MiB, the same two kinds of data); and the floor
# program, the platform's own cost of starting a GUI program that uses the shell. Built
# only by scripts/bench.
set(BENCH_DIR ${CMAKE_BINARY_DIR}/bench)
set(BENCH_PAYLOAD ${BENCH_DIR}/payload)
set(BENCH_PACK ${BENCH_DIR}/bench.pak)
set(ORVELUND_SYNTH_TOOL ${ORVELUND_HOST_TOOLS_DIR}/orvelund-synth-payload)
add_custom_command(
    OUTPUT ${BENCH_PACK}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${BENCH_PAYLOAD}
    COMMAND ${ORVELUND_SYNTH_TOOL} ${BENCH_PAYLOAD} 64 $<TARGET_FILE:OrvelundLauncher> grow
    COMMAND ${ORVELUND_PACK_TOOL} create --quiet ${BENCH_PAYLOAD} ${BENCH_PACK}
    DEPENDS OrvelundLauncher ${ORVELUND_SYNTH_TOOL} ${ORVELUND_PACK_TOOL}
    COMMENT "Making the benchmark payload")
add_custom_target(bench_pack DEPENDS ${BENCH_PACK})
orvelund_setup_exe(OrvelundSetupBench OrvelundSetupBench PACK ${BENCH_PACK})
add_dependencies(OrvelundSetupBench bench_pack)

set(BENCH_SMALL_PAYLOAD ${BENCH_DIR}/small_files_payload)
set(BENCH_SMALL_PACK ${BENCH_DIR}/small_files.pak)
add_custom_command(
    OUTPUT ${BENCH_SMALL_PACK}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${BENCH_SMALL_PAYLOAD}
    COMMAND ${ORVELUND_SYNTH_TOOL} ${BENCH_SMALL_PAYLOAD} 40 $<TARGET_FILE:OrvelundLauncher>
            files 20000
    COMMAND ${ORVELUND_PACK_TOOL} create --quiet ${BENCH_SMALL_PAYLOAD} ${BENCH_SMALL_PACK}
    DEPENDS OrvelundLauncher ${ORVELUND_SYNTH_TOOL} ${ORVELUND_PACK_TOOL}
    COMMENT "Making the benchmark payload of small files")
add_custom_target(bench_small_pack DEPENDS ${BENCH_SMALL_PACK})
orvelund_setup_exe(OrvelundSetupBenchSmall OrvelundSetupBenchSmall PACK ${BENCH_SMALL_PACK})
add_dependencies(OrvelundSetupBenchSmall bench_small_pack)

add_executable(bench_floor WIN32 ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_compile_options(bench_floor PRIVATE ${ORVELUND_WARNINGS})
target_link_options(bench_floor PRIVATE -municode)
target_link_libraries(bench_floor PRIVATE user32 ole32 shell32 uuid)
set_target_properties(OrvelundSetupBench OrvelundSetupBenchSmall bench_floor PROPERTIES
    EXCLUDE_FROM_ALL TRUE)
