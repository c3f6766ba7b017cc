target_sources(sabulor_core PRIVATE
    frame/frame_clock.cpp
)
