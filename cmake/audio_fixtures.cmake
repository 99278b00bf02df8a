# The sound fixtures of the audio tests and the WAV reader's fuzz seeds,
# written with sox at build time into ${VD_AUDIO_FIXTURE_DIR}: a 1 kHz sine
# of one second at half scale, as 16-bit mono at 44100 Hz and as 8-bit
# stereo at 22050 Hz. The target audio_fixtures makes them.
include_guard(GLOBAL)
find_program(VD_SOX sox REQUIRED)
set(VD_AUDIO_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/audio)
set(VD_AUDIO_FIXTURES
  ${VD_AUDIO_FIXTURE_DIR}/sine1k_mono16.wav
  ${VD_AUDIO_FIXTURE_DIR}/sine1k_stereo8.wav)
add_custom_command(
  OUTPUT ${VD_AUDIO_FIXTURES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VD_AUDIO_FIXTURE_DIR}
  COMMAND ${VD_SOX} -V1 -D -n -r 44100 -b 16 -c 1 -e signed-integer
          ${VD_AUDIO_FIXTURE_DIR}/sine1k_mono16.wav synth 1 sine 1000 vol 0.5
  COMMAND ${VD_SOX} -V1 -D -n -r 22050 -b 8 -c 2 -e unsigned-integer
          ${VD_AUDIO_FIXTURE_DIR}/sine1k_stereo8.wav synth 1 sine 1000 vol 0.5
  VERBATIM)
add_custom_target(audio_fixtures DEPENDS ${VD_AUDIO_FIXTURES})
