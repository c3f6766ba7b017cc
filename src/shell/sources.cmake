target_sources(sabulor_core PRIVATE
    shell/frame_clock.cpp
    shell/game.cpp
    shell/track.cpp
)
