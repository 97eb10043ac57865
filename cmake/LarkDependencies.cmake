# The engine's third-party libraries, one pkg-config query per group, each an
# imported target PkgConfig::<group>. The build and the installed package
# (larkConfig.cmake) both read this file, so they always agree. A new group
# is one line here and one entry in lark's target_link_libraries.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# OpenGL ES 2: the engine's headers use its types.
pkg_check_modules(LARK_GLES REQUIRED IMPORTED_TARGET glesv2)
# Everything below is used by the engine's sources only.
pkg_check_modules(LARK_EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(LARK_SDL REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LARK_HTTP REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LARK_IMAGE REQUIRED IMPORTED_TARGET libpng libjpeg libtiff-4 libwebp zlib)
pkg_check_modules(LARK_FILES REQUIRED IMPORTED_TARGET minizip libxxhash libplist-2.0)
pkg_check_modules(LARK_TEXT REQUIRED IMPORTED_TARGET freetype2 fontconfig)
# Video: the video widget's player (lark/platform).
pkg_check_modules(LARK_VIDEO REQUIRED IMPORTED_TARGET libvlc)
