target_sources(sabulor_core PRIVATE
    shell/data_root.cpp
    shell/game.cpp
    shell/author_run.cpp
    shell/options.cpp
    shell/track.cpp
)
