# Third-party libraries, all from Debian's packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)

pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
find_library(FFTW3F_THREADS_LIB fftw3f_threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
pkg_check_modules(XIPH REQUIRED IMPORTED_TARGET flac vorbisenc vorbisfile vorbis ogg)

# JUCE's audio modules compiled once into a static library of our own.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
add_library(nimbral_juce STATIC)
target_link_libraries(nimbral_juce
  PRIVATE juce::juce_core juce::juce_audio_basics juce::juce_audio_formats juce::juce_dsp
  PUBLIC PkgConfig::XIPH Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(nimbral_juce PUBLIC
  JUCE_USE_CURL=0 JUCE_WEB_BROWSER=0 JUCE_INCLUDE_FLAC_CODE=0 JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_FLAC=1 JUCE_USE_OGGVORBIS=1 JUCE_USE_MP3AUDIOFORMAT=0 JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0 JUCE_MODAL_LOOPS_PERMITTED=0
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_MODULE_AVAILABLE_juce_core=1 JUCE_MODULE_AVAILABLE_juce_audio_basics=1
  JUCE_MODULE_AVAILABLE_juce_audio_formats=1 JUCE_MODULE_AVAILABLE_juce_dsp=1)
target_include_directories(nimbral_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
set_target_properties(nimbral_juce PROPERTIES CXX_VISIBILITY_PRESET default)
# JUCE's own sources are not ours to warn about.
target_compile_options(nimbral_juce PRIVATE -w)

# The update check (HTTPS with TLS verification) and the audio device.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
