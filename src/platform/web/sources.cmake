# The web build (scripts/web): the game's core with the web backend, compiled by Emscripten into
# index.html, index.js, index.wasm and index.data (the game's files/, preloaded by the page, its
# BMPs stored as PNG).
# The backend shares the desktop's OpenGL drawer (on WebGL 2) and CPU drawer (shown on the canvas
# where WebGL 2 is missing or a software one), sprite and quad files, sound
# (Emscripten's OpenAL) and image loading (stb_image, which Emscripten ships).

# Compiled with SABULOR_WEB, which switches the shared files from SDL to the web's own parts.
add_library(sabulor_platform_web STATIC
    platform/output_layout.cpp
    platform/image_io.cpp
    platform/data_file.cpp
    platform/key_state.cpp
    platform/quit_request.cpp
    platform/sound_openal.cpp
    platform/gl/gl_drawer.cpp
    platform/cpu/cpu_drawer.cpp
    platform/cpu/cpu_textures.cpp
    platform/cpu/cpu_triangles.cpp
    platform/cpu/cpu_spans.cpp
    platform/cpu/cpu_bands.cpp
    platform/cpu/cpu_output_web.cpp
    platform/cpu/raster.cpp
    platform/drawer_calls.cpp
    platform/system_info.cpp
    platform/sdl/quads.cpp
    platform/sdl/sprites.cpp
    platform/texture_handles.cpp
    platform/web/platform_web.cpp
    platform/web/text_canvas.cpp
    platform/web/files_web.cpp
    platform/web/gamepads_web.cpp
)
target_include_directories(sabulor_platform_web PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
    PRIVATE ${EMSCRIPTEN_ROOT_PATH}/third_party)
target_compile_definitions(sabulor_platform_web PRIVATE SABULOR_WEB)
if(SABULOR_WEB_THREADS)
    target_compile_definitions(sabulor_platform_web PRIVATE SABULOR_WEB_THREADS)
endif()
# The CPU drawer's SSE2 kernels run on WebAssembly SIMD through Emscripten's SSE2 headers.
# Float to integer conversions as single saturating instructions instead of range checks
# around each (the drawer converts coordinates per span), and frame copies and fills as bulk
# memory instructions.
target_compile_options(sabulor_platform_web PRIVATE -msimd128 -msse2 -mnontrapping-fptoint
    -mbulk-memory)
target_link_libraries(sabulor_platform_web PUBLIC sabulor_flags)

set(web_dir ${CMAKE_CURRENT_SOURCE_DIR}/platform/web)

# The data package holds files/ with its BMP pictures stored as PNG (stage_files.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE game_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/files/*)
set(staged_files ${CMAKE_CURRENT_BINARY_DIR}/files-web)
add_custom_command(OUTPUT ${staged_files}/.staged
    COMMAND ${Python3_EXECUTABLE} ${web_dir}/stage_files.py ${PROJECT_SOURCE_DIR}/files ${staged_files}
    COMMAND ${CMAKE_COMMAND} -E touch ${staged_files}/.staged
    DEPENDS ${game_files} ${web_dir}/stage_files.py
    COMMENT "Staging the game's files for the data package")
add_custom_target(sabulor_web_files DEPENDS ${staged_files}/.staged)
add_executable(sabulor shell/main.cpp)
if(SABULOR_WEB_THREADS)
    # index-mt.js, .wasm, .worker.js and .data beside the other build's page, which loads them
    # when it is cross-origin isolated; the data package is the same bytes as index.data and
    # is not served twice.
    set_target_properties(sabulor PROPERTIES OUTPUT_NAME index-mt SUFFIX ".js")
    # The page says how many workers draw beside the main thread (Module.sabulorWorkers); they
    # start with the page, as the drawer cannot wait for a worker to come up later.
    # Memory still grows: the page's script touches the module's memory only to show frames and
    # hand over files, where the slower access with threads costs little.
    target_link_options(sabulor PRIVATE -sPTHREAD_POOL_SIZE=Module.sabulorWorkers
        -sENVIRONMENT=web,worker -Wno-pthreads-mem-growth)
else()
    set_target_properties(sabulor PROPERTIES OUTPUT_NAME index SUFFIX ".html")
    target_link_options(sabulor PRIVATE --shell-file ${web_dir}/page.html -sENVIRONMENT=web)
    # The start picture beside the page, which shows it while the game loads; the web app
    # manifest and its icons (the desktop's), for installing the game from the browser.
    add_custom_command(TARGET sabulor POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/files/start.jpg
            $<TARGET_FILE_DIR:sabulor>/start.jpg
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_dir}/manifest.webmanifest
            $<TARGET_FILE_DIR:sabulor>/manifest.webmanifest
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:sabulor>/icons
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/dist/icons/sabulor-128.png
            ${PROJECT_SOURCE_DIR}/dist/icons/sabulor-256.png
            ${PROJECT_SOURCE_DIR}/dist/icons/sabulor-512.png $<TARGET_FILE_DIR:sabulor>/icons/)
endif()
target_link_libraries(sabulor PRIVATE sabulor_core sabulor_platform_web)
target_compile_definitions(sabulor PRIVATE SABULOR_VERSION="${PROJECT_VERSION}")
target_link_options(sabulor PRIVATE
    # The game's loops yield to the browser at each flip and delay (Asyncify). Every path from
    # main() to a yield is made of direct calls (RunGame, StartScreen, MainLoop, RunFrame,
    # FlipBuffers, Delay), so calls through pointers and virtual functions are left out of the
    # instrumentation: the module grows by about 1 % instead of half.
    -sASYNCIFY -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_STACK_SIZE=65536
    -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -lopenal -lidbfs.js
    # Debian's emcc cannot minify the page.
    -sMINIFY_HTML=0
    --preload-file ${staged_files}@/files --exclude-file *.staged
    --pre-js ${web_dir}/page_files.js
)
add_dependencies(sabulor sabulor_web_files)
set_property(TARGET sabulor APPEND PROPERTY LINK_DEPENDS
    ${web_dir}/page.html ${web_dir}/page_files.js ${web_dir}/manifest.webmanifest
    ${staged_files}/.staged)
