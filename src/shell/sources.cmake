target_sources(sabulor_core PRIVATE
    shell/game.cpp
    shell/options.cpp
    shell/track.cpp
)
