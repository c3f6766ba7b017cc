target_sources(sabulor_core PRIVATE
    shell/game.cpp
    shell/track.cpp
)
