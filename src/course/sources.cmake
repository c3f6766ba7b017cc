target_sources(sabulor_core PRIVATE course/course.cpp course/check.cpp course/check_cache.cpp)
