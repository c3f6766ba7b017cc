target_sources(sabulor_core PRIVATE input/actions.cpp input/bindings.cpp)
