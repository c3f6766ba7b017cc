target_sources(sabulor_core PRIVATE
    view/angles.cpp
    view/cameras.cpp
    view/rigs.cpp
    view/trig.cpp
)
