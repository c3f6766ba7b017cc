target_sources(sabulor_core PRIVATE
    hud/font.cpp
    hud/cockpit.cpp
    hud/note_icons.cpp
    hud/record_hud.cpp
    hud/replay_screen.cpp
    hud/pause_menu.cpp
    hud/menu_step.cpp
    hud/course_screen.cpp
    hud/options_screen.cpp
    hud/controls_screen.cpp
    hud/help_card.cpp
    hud/screenshot.cpp
)
