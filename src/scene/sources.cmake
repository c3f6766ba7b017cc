target_sources(sabulor_core PRIVATE
    scene/store.cpp
    scene/builders.cpp
    scene/terrain.cpp
    scene/sky_box.cpp
    scene/render_arrays.cpp
    scene/palm_sway.cpp
    scene/car_model.cpp
)
