# The benchmark's installers: a large synthetic payload (64 MiB raw, eleven entries: a
# 19 MiB data file, then the largest, a 35 MiB client; program-like and incompressible
# data) and one of 20,000 small files (40 MiB, the same two kinds of data); and the floor
# program, the platform's own cost of starting a GUI program that uses the shell. Built
# only by scripts/bench.
set(BENCH_DIR ${CMAKE_BINARY_DIR}/bench)
set(ORVELUND_SYNTH_TOOL ${ORVELUND_HOST_TOOLS_DIR}/orvelund-synth-payload)

# bench_installer(<target> <name> <synth tool arguments after the launcher>...): the synthetic
# payload folder ${BENCH_DIR}/<name>, its pack ${BENCH_DIR}/<name>.pak and the installer
# <target> that carries it.
function(bench_installer target name megabytes)
    set(payload ${BENCH_DIR}/${name})
    set(pack ${BENCH_DIR}/${name}.pak)
    add_custom_command(
        OUTPUT ${pack}
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${payload}
        COMMAND ${ORVELUND_SYNTH_TOOL} ${payload} ${megabytes} $<TARGET_FILE:OrvelundLauncher>
                ${ARGN}
        COMMAND ${ORVELUND_PACK_TOOL} create --quiet ${payload} ${pack}
        DEPENDS OrvelundLauncher ${ORVELUND_SYNTH_TOOL} ${ORVELUND_PACK_TOOL}
        COMMENT "Making the benchmark payload ${name}")
    add_custom_target(${target}_pack DEPENDS ${pack})
    orvelund_setup_exe(${target} ${target} PACK ${pack})
    add_dependencies(${target} ${target}_pack)
endfunction()

bench_installer(OrvelundSetupBench bench 64 grow)
bench_installer(OrvelundSetupBenchSmall small_files 40 files 20000)

add_executable(bench_floor WIN32 ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_compile_options(bench_floor PRIVATE ${ORVELUND_WARNINGS})
target_link_options(bench_floor PRIVATE -municode)
target_link_libraries(bench_floor PRIVATE user32 ole32 shell32 uuid)
set_target_properties(OrvelundSetupBench OrvelundSetupBenchSmall bench_floor PROPERTIES
    EXCLUDE_FROM_ALL TRUE)
