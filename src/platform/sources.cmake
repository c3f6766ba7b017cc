# Shared image file reading and writing (SDL2_image), used by both backends.
add_library(sabulor_image STATIC platform/image_io.cpp)
target_include_directories(sabulor_image PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(sabulor_image PUBLIC sabulor_flags PRIVATE SDL2::SDL2 SDL2_image::SDL2_image)

# The real backend: SDL2 window and input, OpenGL 3.3 core via libepoxy, OpenAL Soft, SDL2_ttf.
add_library(sabulor_platform_sdl STATIC
    platform/platform_sdl.cpp
    platform/gl_quads.cpp
    platform/sprites.cpp
    platform/text_ttf.cpp
    platform/sound_openal.cpp
)
target_link_libraries(sabulor_platform_sdl PUBLIC sabulor_flags
    PRIVATE sabulor_image SDL2::SDL2 SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf PkgConfig::EPOXY
            PkgConfig::OPENAL)
target_include_directories(sabulor_platform_sdl PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# The headless recording backend for tests and benchmarks.
add_library(sabulor_platform_rec STATIC platform/platform_recorder.cpp)
target_link_libraries(sabulor_platform_rec PUBLIC sabulor_flags PRIVATE sabulor_image)
target_include_directories(sabulor_platform_rec PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
