target_sources(sabulor_core PRIVATE
    save/files.cpp
    save/settings.cpp
    save/course_record.cpp
    save/run_file.cpp
    save/medals.cpp
    save/ghost_file.cpp
)
# The background writer thread.
find_package(Threads REQUIRED)
target_link_libraries(sabulor_core PUBLIC Threads::Threads)
