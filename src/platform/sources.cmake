# The platform layer: the interface (platform.h) with the shared image loading and sound beside
# it, and one folder per backend: sdl/ (window, input, sprites, text, quad records), gl/ (the
# OpenGL drawer), cpu/ (the CPU drawer), record/ (the headless recording backend). drawer.h
# lists what a drawer owes.

# Shared image file reading and writing (SDL2_image), data text files, the key state and the
# quit request, used by every backend.
add_library(sabulor_image STATIC platform/image_io.cpp platform/data_file.cpp
    platform/key_state.cpp platform/quit_request.cpp)
target_include_directories(sabulor_image PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sabulor_image PUBLIC sabulor_flags PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)

# The OpenGL 3.3 drawer (libepoxy).
add_library(sabulor_draw_gl STATIC platform/gl/gl_drawer.cpp)
target_include_directories(sabulor_draw_gl PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sabulor_draw_gl PUBLIC sabulor_flags PRIVATE SDL2::SDL2 PkgConfig::EPOXY)

# The CPU drawer: the game's own rasteriser, shown through SDL's window surface.
add_library(sabulor_draw_cpu STATIC platform/cpu/cpu_drawer.cpp platform/cpu/cpu_textures.cpp
    platform/cpu/cpu_triangles.cpp platform/cpu/cpu_spans.cpp platform/cpu/cpu_bands.cpp
    platform/cpu/cpu_output_sdl.cpp platform/cpu/raster.cpp)
target_include_directories(sabulor_draw_cpu PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(sabulor_draw_cpu PUBLIC sabulor_flags Threads::Threads PRIVATE SDL2::SDL2)

# The real backend: SDL2 window and input, a drawer, OpenAL Soft, SDL2_ttf.
add_library(sabulor_platform_sdl STATIC
    platform/output_layout.cpp
    platform/sdl/platform_sdl.cpp
    platform/sdl/controllers.cpp
    platform/drawer_calls.cpp
    platform/system_info.cpp
    platform/sdl/quads.cpp
    platform/sdl/sprites.cpp
    platform/texture_handles.cpp
    platform/sdl/text_ttf.cpp
    platform/sound_openal.cpp
)
target_link_libraries(sabulor_platform_sdl PUBLIC sabulor_flags
    PRIVATE sabulor_image sabulor_draw_gl sabulor_draw_cpu SDL2::SDL2 SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf
            PkgConfig::OPENAL)
target_include_directories(sabulor_platform_sdl PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The headless recording backend for tests and benchmarks.
add_library(sabulor_platform_rec STATIC platform/record/platform_recorder.cpp
    platform/texture_handles.cpp)
target_link_libraries(sabulor_platform_rec PUBLIC sabulor_flags PRIVATE sabulor_image)
target_include_directories(sabulor_platform_rec PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
