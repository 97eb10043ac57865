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
pkg_check_modules(LARK_IMAGE REQUIRED IMPORTED_TARGET libpng zlib)
pkg_check_modules(LARK_HASH REQUIRED IMPORTED_TARGET libxxhash)
# Mapped when first needed (lark/CMakeLists.txt): the engine uses their
# headers only; a program that calls them itself links them. libcrypto is
# libcurl's TLS library, which the HTTP connection initialises first, and
# the digests' (platform/Sha256).
pkg_check_modules(LARK_HTTP REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(LARK_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
pkg_check_modules(LARK_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(LARK_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(LARK_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(LARK_ZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LARK_PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(LARK_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(LARK_FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The video widget's player.
pkg_check_modules(LARK_VIDEO REQUIRED IMPORTED_TARGET libvlc)
