target_sources(sabulor_core PRIVATE
    race/track_records.cpp
    race/world.cpp
    race/vehicle.cpp
    race/fixed_step.cpp
    race/run_check.cpp
    race/terrain_follow.cpp
    race/laps.cpp
    race/lap_record.cpp
    race/ghost.cpp
    race/replay.cpp
    race/dust.cpp
    race/car_sounds.cpp
    race/pace_notes.cpp
)
