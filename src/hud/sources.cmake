target_sources(sabulor_core PRIVATE
    hud/font.cpp
    hud/cockpit.cpp
    hud/note_icons.cpp
    hud/pause_menu.cpp
    hud/screenshot.cpp
)
