# The sound fixtures of the audio tests and the fuzz seeds, written at build
# time into ${VD_AUDIO_FIXTURE_DIR}; the target audio_fixtures makes them.
# - sine1k_mono16.wav, sine1k_stereo8.wav (sox): a 1 kHz sine of one second
#   at half scale, as 16-bit mono at 44100 Hz and as 8-bit stereo at
#   22050 Hz.
# - tone440_mono.ogg (sox, then oggenc): 0.5 s of a 440 Hz sine at 0.4 of
#   full scale, mono at 8000 Hz: 4000 frames, 220 whole periods (it loops
#   without a seam), shorter than one 16,384-byte stream buffer.
# - tone1k_stereo.ogg (sox, then oggenc): 2 s of a 1 kHz sine at 0.9 of full
#   scale, stereo at 44100 Hz.
# - tone1k_mono.mp3 (sox, then lame): 1 s of a 1 kHz sine at half scale,
#   mono at 44100 Hz, for the legacy system's music.
# oggenc is given fixed serial numbers, so the same encoder writes the same
# bytes every time.
# The folder is set in every directory that includes this file; the rules
# are made once.
set(VD_AUDIO_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures/audio)
include_guard(GLOBAL)
find_program(VD_SOX sox REQUIRED)
find_program(VD_OGGENC oggenc REQUIRED)
find_program(VD_LAME lame REQUIRED)
set(VD_AUDIO_FIXTURES
  ${VD_AUDIO_FIXTURE_DIR}/sine1k_mono16.wav
  ${VD_AUDIO_FIXTURE_DIR}/sine1k_stereo8.wav
  ${VD_AUDIO_FIXTURE_DIR}/tone440_mono.ogg
  ${VD_AUDIO_FIXTURE_DIR}/tone1k_stereo.ogg
  ${VD_AUDIO_FIXTURE_DIR}/tone1k_mono.mp3)
set(_vd_fixture_tmp ${VD_AUDIO_FIXTURE_DIR}/encode)
add_custom_command(
  OUTPUT ${VD_AUDIO_FIXTURES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VD_AUDIO_FIXTURE_DIR} ${_vd_fixture_tmp}
  COMMAND ${VD_SOX} -V1 -D -n -r 44100 -b 16 -c 1 -e signed-integer
          ${VD_AUDIO_FIXTURE_DIR}/sine1k_mono16.wav synth 1 sine 1000 vol 0.5
  COMMAND ${VD_SOX} -V1 -D -n -r 22050 -b 8 -c 2 -e unsigned-integer
          ${VD_AUDIO_FIXTURE_DIR}/sine1k_stereo8.wav synth 1 sine 1000 vol 0.5
  COMMAND ${VD_SOX} -V1 -D -n -r 8000 -b 16 -c 1 -e signed-integer
          ${_vd_fixture_tmp}/tone440_mono.wav synth 0.5 sine 440 vol 0.4
  COMMAND ${VD_OGGENC} -Q --serial 1 -q 0 -o ${VD_AUDIO_FIXTURE_DIR}/tone440_mono.ogg
          ${_vd_fixture_tmp}/tone440_mono.wav
  COMMAND ${VD_SOX} -V1 -D -n -r 44100 -b 16 -c 2 -e signed-integer
          ${_vd_fixture_tmp}/tone1k_stereo.wav synth 2 sine 1000 vol 0.9
  COMMAND ${VD_OGGENC} -Q --serial 2 -q 0 -o ${VD_AUDIO_FIXTURE_DIR}/tone1k_stereo.ogg
          ${_vd_fixture_tmp}/tone1k_stereo.wav
  COMMAND ${VD_SOX} -V1 -D -n -r 44100 -b 16 -c 1 -e signed-integer
          ${_vd_fixture_tmp}/tone1k_mono.wav synth 1 sine 1000 vol 0.5
  COMMAND ${VD_LAME} --quiet -b 128 ${_vd_fixture_tmp}/tone1k_mono.wav ${VD_AUDIO_FIXTURE_DIR}/tone1k_mono.mp3
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_vd_fixture_tmp}
  VERBATIM)
add_custom_target(audio_fixtures DEPENDS ${VD_AUDIO_FIXTURES})
