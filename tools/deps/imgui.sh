# Dear ImGui with its Win32 platform and OpenGL 3 renderer back ends, from
# Debian's imgui source package. Only the sources are copied into the cache;
# CMake compiles them for the target (zelk_imgui), so the compile flags stay
# the project's own.
DEP_NAME=imgui
DEP_CMAKE_VAR=ZELK_IMGUI_ROOT
DEP_ORIGIN="source-package:imgui"

dep_build() {
    local source=$1 prefix=$2 file
    mkdir -p "$prefix/src/backends"
    for file in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp imgui_demo.cpp \
        imgui.h imgui_internal.h imconfig.h imstb_rectpack.h imstb_textedit.h imstb_truetype.h LICENSE.txt; do
        cp "$source/$file" "$prefix/src/"
    done
    for file in imgui_impl_win32.cpp imgui_impl_win32.h imgui_impl_opengl3.cpp imgui_impl_opengl3.h \
        imgui_impl_opengl3_loader.h; do
        cp "$source/backends/$file" "$prefix/src/backends/"
    done
}
