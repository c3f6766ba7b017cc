# The leaderboard server: a library of its own above the core (it drives runs again with the
# game's simulation and loads courses with the shell's loaders) and the sabulor-leaderboard
# program. Nothing of the game links it.
# Found GLOBAL so that the tests and the benchmark can use the same targets.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
find_package(SQLite3 REQUIRED GLOBAL)
find_package(PostgreSQL REQUIRED GLOBAL)
find_package(OpenSSL REQUIRED GLOBAL)
find_package(nlohmann_json 3 REQUIRED GLOBAL)

add_library(sabulor_leaderboard STATIC
    leaderboard/db_sqlite.cpp
    leaderboard/db_postgres.cpp
    leaderboard/store.cpp
    leaderboard/courses.cpp
    leaderboard/service.cpp
    leaderboard/http.cpp
)
target_link_libraries(sabulor_leaderboard
    PUBLIC sabulor_core
    PRIVATE PkgConfig::HTTPLIB SQLite::SQLite3 PostgreSQL::PostgreSQL OpenSSL::Crypto
            nlohmann_json::nlohmann_json)

add_executable(sabulor-leaderboard leaderboard/main.cpp)
# The headless backend: the server reads the courses' pictures and opens no window.
target_link_libraries(sabulor-leaderboard PRIVATE sabulor_leaderboard sabulor_core sabulor_platform_rec)
target_compile_definitions(sabulor-leaderboard PRIVATE
    SABULOR_BUILD_EXE_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    SABULOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    SABULOR_INSTALL_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/sabulor")
