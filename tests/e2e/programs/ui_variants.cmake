# Installer variants of the window tests, each with a small pack of only the window's own
# entries (fonts and pictures) arranged to exercise one fallback; and a planted DLL with a
# probe program for the DLL-safety test.
set(UI_ASSETS ${DEMO_ASSETS_DIR})
set(UI_REGULAR "launcher_assets/fonts/NotoSans-Regular.ttf=${UI_ASSETS}/fonts/NotoSans-Regular.ttf")
set(UI_BOLD "launcher_assets/fonts/NotoSans-Bold.ttf=${UI_ASSETS}/fonts/NotoSans-Bold.ttf")
set(UI_HERO "launcher_assets/launcher_hero_bg.png=${UI_ASSETS}/launcher_hero_bg.png")
set(UI_ICON "launcher_assets/launcher_icon.png=${UI_ASSETS}/launcher_icon.png")
set(UI_DAMAGED_FILE ${CMAKE_CURRENT_BINARY_DIR}/ui_damaged_hero.png)
set(UI_DAMAGED_HERO "launcher_assets/launcher_hero_bg.png=${UI_DAMAGED_FILE}")

# The first third of the hero picture: a PNG cut off in the middle of its data.
add_custom_command(
    OUTPUT ${UI_DAMAGED_FILE}
    COMMAND head -c 40000 ${UI_ASSETS}/launcher_hero_bg.png > ${UI_DAMAGED_FILE}
    DEPENDS ${UI_ASSETS}/launcher_hero_bg.png
    VERBATIM)

# ui_variant(<name> <entry>...): OrvelundSetupUi<name>.exe with a pack of the given entries.
function(ui_variant name)
    set(pack ${CMAKE_CURRENT_BINARY_DIR}/ui_${name}.pak)
    add_custom_command(
        OUTPUT ${pack}
        COMMAND ${ORVELUND_PACK_TOOL} assemble ${pack} ${ARGN}
        DEPENDS ${ORVELUND_PACK_TOOL} ${DEMO_ARTWORK} ${DEMO_FONTS} ${UI_DAMAGED_FILE}
        COMMENT "Packing the window variant ${name}")
    add_custom_target(ui_${name}_pack DEPENDS ${pack})
    add_dependencies(ui_${name}_pack demo_payload)
    orvelund_setup_exe(OrvelundSetupUi${name} OrvelundSetupUi${name} PACK ${pack})
    add_dependencies(OrvelundSetupUi${name} ui_${name}_pack)
endfunction()

ui_variant(Reference ${UI_REGULAR} ${UI_BOLD} ${UI_HERO} ${UI_ICON})
ui_variant(NoRegularFont ${UI_BOLD} ${UI_HERO} ${UI_ICON})
ui_variant(NoFonts ${UI_HERO} ${UI_ICON})
ui_variant(DamagedHero ${UI_REGULAR} ${UI_BOLD} ${UI_DAMAGED_HERO} ${UI_ICON})
ui_variant(CaseNames
    "Launcher_assets/fonts/NotoSans-Regular.ttf=${UI_ASSETS}/fonts/NotoSans-Regular.ttf"
    "launcher_assets/fonts/notosans-bold.ttf=${UI_ASSETS}/fonts/NotoSans-Bold.ttf"
    "launcher_assets/Launcher_hero_bg.png=${UI_ASSETS}/launcher_hero_bg.png"
    "LAUNCHER_ASSETS/LAUNCHER_ICON.PNG=${UI_ASSETS}/launcher_icon.png")
ui_variant(DuplicateGoodFirst ${UI_REGULAR} ${UI_BOLD} ${UI_HERO} ${UI_DAMAGED_HERO} ${UI_ICON})
ui_variant(DuplicateDamagedFirst ${UI_REGULAR} ${UI_BOLD} ${UI_DAMAGED_HERO} ${UI_HERO} ${UI_ICON})

# A DLL that leaves "<its file name>.loaded" beside itself when a process loads it, built
# under the names of the graphics DLLs and of oleacc.dll; and a probe that loads one the
# ordinary way.
foreach(dll d3d11 dxgi d3dcompiler_47 dwmapi oleacc)
    add_library(planted_${dll} SHARED ${CMAKE_CURRENT_LIST_DIR}/planted_dll.cpp)
    set_target_properties(planted_${dll} PROPERTIES PREFIX "" OUTPUT_NAME ${dll}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted
        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted)
    target_compile_options(planted_${dll} PRIVATE ${ORVELUND_WARNINGS})
endforeach()
add_executable(planted_dll_probe ${CMAKE_CURRENT_LIST_DIR}/planted_dll_probe.cpp)
target_compile_options(planted_dll_probe PRIVATE ${ORVELUND_WARNINGS})
target_link_options(planted_dll_probe PRIVATE -municode)
