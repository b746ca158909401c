# The benchmark's installers: a large synthetic payload (64 MiB raw, eleven entries: a
# 19 MiB data file, then the largest, a 35 MiB client; program-like and incompressible
# data) and one of 20,000 small files (40 MiB, the same two kinds of data); the floor
# program, the platform's own cost of starting a GUI program that uses the shell; and the
# bare writer, the same files written from memory by a plain single-threaded loop. Built
# only by scripts/bench.
#
# The benchmark's installers carry the installation layer built again with
# ORVELUND_PHASE_TIMES (install/phase_times.h): each run appends its phase times to the file
# that ORVELUND_PHASE_TIMES_FILE names. Their own objects come first on the link line, so
# the untimed library's members are never pulled in; the shipped installer is untouched.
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

get_target_property(install_sources install_layer SOURCES)
list(TRANSFORM install_sources PREPEND ${CMAKE_SOURCE_DIR}/)
add_library(install_phase_timed OBJECT EXCLUDE_FROM_ALL ${install_sources})
target_compile_definitions(install_phase_timed PRIVATE ORVELUND_PHASE_TIMES)
target_compile_options(install_phase_timed PRIVATE ${ORVELUND_WARNINGS})
target_link_libraries(install_phase_timed PRIVATE orvelund_settings pack_layer toolkit_layer)

bench_installer(OrvelundSetupBench bench 64 grow)
bench_installer(OrvelundSetupBenchSmall small_files 40 files 20000)
foreach(t OrvelundSetupBench OrvelundSetupBenchSmall)
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:install_phase_timed>)
endforeach()
# The link map of the large payload's installer: what its code is made of
# (tests/bench/code_map.py groups it by origin).
target_link_options(OrvelundSetupBench PRIVATE -Wl,-Map=${BENCH_DIR}/OrvelundSetupBench.map)

add_executable(bench_writer WIN32 ${CMAKE_CURRENT_LIST_DIR}/writer.cpp)
target_compile_options(bench_writer PRIVATE ${ORVELUND_WARNINGS})
target_link_options(bench_writer PRIVATE -municode)
target_link_libraries(bench_writer PRIVATE user32 ole32 shell32 uuid)

add_executable(bench_floor WIN32 ${CMAKE_CURRENT_LIST_DIR}/floor.cpp)
target_compile_options(bench_floor PRIVATE ${ORVELUND_WARNINGS})
target_link_options(bench_floor PRIVATE -municode)
target_link_libraries(bench_floor PRIVATE user32 ole32 shell32 uuid)
set_target_properties(OrvelundSetupBench OrvelundSetupBenchSmall bench_floor bench_writer PROPERTIES
    EXCLUDE_FROM_ALL TRUE)
