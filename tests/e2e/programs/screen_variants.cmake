# Installer variants of the setup-screen tests:
# - OrvelundSetupScreenLarge: a payload of 540 MB with the demo's fonts and pictures, so
#   that the progress view stays on screen for some seconds (its two largest entries,
#   240 MB each, stay under the reader's 256 MiB limit);
# - OrvelundSetupScreenNoHero: the demo payload without its background picture;
# - OrvelundSetupScreenLongAddresses: the demo pack with footer addresses too long
#   for the room left of the action button.
set(SCREEN_LARGE_DIR ${CMAKE_CURRENT_BINARY_DIR}/screen_large_payload)
set(SCREEN_LARGE_PACK ${CMAKE_CURRENT_BINARY_DIR}/screen_large.pak)
add_custom_command(
    OUTPUT ${SCREEN_LARGE_PACK}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SCREEN_LARGE_DIR}
    COMMAND ${ORVELUND_HOST_TOOLS_DIR}/orvelund-synth-payload ${SCREEN_LARGE_DIR} 300
            $<TARGET_FILE:OrvelundLauncher>
    COMMAND ${CMAKE_COMMAND} -E copy ${SCREEN_LARGE_DIR}/OrvelundClient.exe
            ${SCREEN_LARGE_DIR}/game_data/world.dat
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${DEMO_ASSETS_DIR} ${SCREEN_LARGE_DIR}/launcher_assets
    COMMAND ${ORVELUND_PACK_TOOL} create ${SCREEN_LARGE_DIR} ${SCREEN_LARGE_PACK}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SCREEN_LARGE_DIR}
    DEPENDS OrvelundLauncher ${DEMO_ARTWORK} ${DEMO_FONTS} ${ORVELUND_PACK_TOOL}
            ${ORVELUND_HOST_TOOLS_DIR}/orvelund-synth-payload
    COMMENT "Packing the large setup-screen payload")
add_custom_target(screen_large_pack DEPENDS ${SCREEN_LARGE_PACK})
add_dependencies(screen_large_pack demo_payload)
orvelund_setup_exe(OrvelundSetupScreenLarge OrvelundSetupScreenLarge PACK ${SCREEN_LARGE_PACK})
add_dependencies(OrvelundSetupScreenLarge screen_large_pack)

set(SCREEN_NO_HERO_DIR ${CMAKE_CURRENT_BINARY_DIR}/screen_no_hero_payload)
set(SCREEN_NO_HERO_PACK ${CMAKE_CURRENT_BINARY_DIR}/screen_no_hero.pak)
add_custom_command(
    OUTPUT ${SCREEN_NO_HERO_PACK}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${SCREEN_NO_HERO_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${DEMO_PAYLOAD_DIR} ${SCREEN_NO_HERO_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${SCREEN_NO_HERO_DIR}/launcher_assets/launcher_hero_bg.png
    COMMAND ${ORVELUND_PACK_TOOL} create --quiet ${SCREEN_NO_HERO_DIR} ${SCREEN_NO_HERO_PACK}
    DEPENDS ${DEMO_PAYLOAD_PROGRAMS} ${DEMO_ARTWORK} ${DEMO_FONTS} ${ORVELUND_PACK_TOOL}
    COMMENT "Packing the setup-screen payload without the background picture")
add_custom_target(screen_no_hero_pack DEPENDS ${SCREEN_NO_HERO_PACK})
add_dependencies(screen_no_hero_pack demo_payload)
orvelund_setup_exe(OrvelundSetupScreenNoHero OrvelundSetupScreenNoHero PACK ${SCREEN_NO_HERO_PACK})
add_dependencies(OrvelundSetupScreenNoHero screen_no_hero_pack)

orvelund_setup_exe(OrvelundSetupScreenLongAddresses OrvelundSetupScreenLongAddresses
    PACK ${DEMO_PACK}
    GAME_SERVER "https://zaidimo-serveris.europa-siaure.orvelund.example:7443/lt"
    CONTENT_SERVER "https://turinio-platinimo-tinklas.orvelund.example/atnaujinimai")
add_dependencies(OrvelundSetupScreenLongAddresses demo_pack)
