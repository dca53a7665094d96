# JUCE and the VST3 SDK sources that Debian's JUCE package ships, each compiled once.
#
#   Orvanel::juce_defs     INTERFACE: include root and the definitions every JUCE user needs
#   Orvanel::juce          STATIC: the GUI-side modules (core to opengl, audio basics and formats)
#   Orvanel::juce_hosting  STATIC: juce_audio_processors with VST3 hosting, for test hosts only.
#                          It compiles its own copy of the SDK base classes, so it never goes
#                          into the plug-in, which uses Orvanel::vst3sdk instead.
#   Orvanel::vst3sdk       STATIC: the SDK helper classes the plug-in builds on
#
# All are position independent with hidden visibility: a binary that links them exports none
# of their symbols, so the plug-in module and a host that loads it keep separate copies.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVANEL_JUCE_IMAGE_LIBS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)

# Sanitizer flags without the project's warnings (third-party code is compiled with -w).
add_library(orvanel_thirdparty_options INTERFACE)
if(ORVANEL_SANITIZER STREQUAL "address")
  target_compile_options(orvanel_thirdparty_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(orvanel_thirdparty_options INTERFACE -fsanitize=address,undefined)
elseif(ORVANEL_SANITIZER STREQUAL "thread")
  target_compile_options(orvanel_thirdparty_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(orvanel_thirdparty_options INTERFACE -fsanitize=thread)
endif()

set(ORVANEL_JUCE_MODULES juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
  juce_gui_extra juce_opengl juce_audio_basics juce_audio_formats)

# Debian strips the bundled zlib, libpng, libjpeg, FLAC and Ogg Vorbis sources: images
# use the system libraries, the FLAC and Ogg formats are left out.
add_library(orvanel_juce_defs INTERFACE)
add_library(Orvanel::juce_defs ALIAS orvanel_juce_defs)
target_include_directories(orvanel_juce_defs SYSTEM INTERFACE ${JUCE_MODULES_DIR})
target_compile_definitions(orvanel_juce_defs INTERFACE
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STANDALONE_APPLICATION=0
  JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
  $<IF:$<CONFIG:Debug>,DEBUG=1;_DEBUG=1,NDEBUG=1>)
foreach(m ${ORVANEL_JUCE_MODULES})
  target_compile_definitions(orvanel_juce_defs INTERFACE JUCE_MODULE_AVAILABLE_${m}=1)
endforeach()

function(orvanel_thirdparty_static target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE orvanel_thirdparty_options)
endfunction()

# -O2 in every configuration: the GUI sources are the longest compiles of a clean build.
add_library(orvanel_juce STATIC)
add_library(Orvanel::juce ALIAS orvanel_juce)
foreach(m ${ORVANEL_JUCE_MODULES})
  target_link_libraries(orvanel_juce PRIVATE juce::${m})
endforeach()
target_link_libraries(orvanel_juce PUBLIC orvanel_juce_defs PkgConfig::ORVANEL_JUCE_IMAGE_LIBS)
target_compile_options(orvanel_juce PRIVATE -w -O2 -g0)
orvanel_thirdparty_static(orvanel_juce)

# The module's source is added by hand: linking its JUCE target would compile every module
# it depends on a second time.
add_library(orvanel_juce_hosting STATIC ${JUCE_MODULES_DIR}/juce_audio_processors/juce_audio_processors.cpp)
add_library(Orvanel::juce_hosting ALIAS orvanel_juce_hosting)
target_include_directories(orvanel_juce_hosting SYSTEM PRIVATE
  ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
target_link_libraries(orvanel_juce_hosting PUBLIC orvanel_juce)
target_compile_definitions(orvanel_juce_hosting PUBLIC JUCE_PLUGINHOST_VST3=1
  JUCE_MODULE_AVAILABLE_juce_audio_processors=1)
target_compile_options(orvanel_juce_hosting PRIVATE -w -O2 -g0)
orvanel_thirdparty_static(orvanel_juce_hosting)

# ---- VST3 SDK helper classes ---------------------------------------------------
set(ORVANEL_VST3_SDK_DIR ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
set(_sdk ${ORVANEL_VST3_SDK_DIR})
add_library(orvanel_vst3sdk STATIC
  ${_sdk}/pluginterfaces/base/coreiids.cpp
  ${_sdk}/pluginterfaces/base/conststringtable.cpp
  ${_sdk}/pluginterfaces/base/funknown.cpp
  ${_sdk}/pluginterfaces/base/ustring.cpp
  ${_sdk}/base/source/baseiids.cpp
  ${_sdk}/base/source/fbuffer.cpp
  ${_sdk}/base/source/fdebug.cpp
  ${_sdk}/base/source/fobject.cpp
  ${_sdk}/base/source/fstreamer.cpp
  ${_sdk}/base/source/fstring.cpp
  ${_sdk}/base/source/updatehandler.cpp
  ${_sdk}/base/thread/source/flock.cpp
  ${_sdk}/public.sdk/source/common/memorystream.cpp
  ${_sdk}/public.sdk/source/common/pluginview.cpp
  ${_sdk}/public.sdk/source/vst/vstbus.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponent.cpp
  ${_sdk}/public.sdk/source/vst/vstcomponentbase.cpp
  ${_sdk}/public.sdk/source/vst/vsteditcontroller.cpp
  ${_sdk}/public.sdk/source/vst/vstparameters.cpp
  ${_sdk}/public.sdk/source/vst/vstpresetfile.cpp
  ${_sdk}/public.sdk/source/vst/vstinitiids.cpp
  ${PROJECT_SOURCE_DIR}/wrapperlib/vst3sdk/SdkIids.cpp)
add_library(Orvanel::vst3sdk ALIAS orvanel_vst3sdk)
target_include_directories(orvanel_vst3sdk SYSTEM PUBLIC ${_sdk})
target_compile_definitions(orvanel_vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(orvanel_vst3sdk PRIVATE -w)
target_link_libraries(orvanel_vst3sdk PUBLIC Threads::Threads)
orvanel_thirdparty_static(orvanel_vst3sdk)
