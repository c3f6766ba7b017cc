target_sources(sabulor_core PRIVATE
    render/render_pass.cpp
    render/quad_texturing.cpp
)
