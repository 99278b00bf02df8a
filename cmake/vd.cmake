# vd_unity(TARGET): TARGET's sources compiled up to eight to a translation
# unit, which saves what each file costs to start (the headers it reads and
# the inline code it emits again, all of it instrumented in the sanitizer
# build). The files of one unit share their file-local names, their
# file-scope using-directives and -declarations and the macros they leave
# defined, so:
# - a file whose file-local functions share a name with a function that
#   another file of its library defines or calls, whose file-local types or
#   constants share a name with another file's, or which leaves a macro
#   defined, is listed in VD_OWN_UNIT (paths under the top folder) and
#   compiled alone: a neighbour's helper could otherwise be chosen over the
#   function a call meant, with no error;
# - only files with the same file-scope using lines share a unit, so that no
#   file sees names another file's using lines bring in.
# A new file whose helpers meet another file's names goes on the list (or
# renames its helpers). Generated sources are compiled alone.
set(VD_OWN_UNIT
  game/effects/depth_draw.cpp
  game/effects/depth_particles.cpp
  game/effects/easing.cpp
  game/effects/effect_bursts.cpp
  game/effects/effect_objects.cpp
  game/effects/god_rays.cpp
  game/effects/parallax.cpp
  game/effects/spotlight.cpp
  game/effects/underground.cpp
  game/effects/weather.cpp
  game/framework/controller.cpp
  game/framework/controller_hotkeys.cpp
  game/framework/effect_scripts.cpp
  game/framework/file_inside.cpp
  game/framework/level_hud.cpp
  game/framework/level_manager.cpp
  game/framework/level_room_codes.cpp
  game/framework/level_screens.cpp
  game/framework/level_scripts.cpp
  game/framework/screen_compose.cpp
  game/framework/screens_ending.cpp
  game/framework/screens_intro.cpp
  game/framework/screens_results.cpp
  game/input/virtual_controls.cpp
  game/modding/bridge_calls.cpp
  game/objects/balance_platform.cpp
  game/objects/biter.cpp
  game/objects/block_coins.cpp
  game/objects/bricks.cpp
  game/objects/ceiling_beetle.cpp
  game/objects/coins.cpp
  game/objects/doors.cpp
  game/objects/egg.cpp
  game/objects/enemy_remains.cpp
  game/objects/expanding_platforms.cpp
  game/objects/ferris.cpp
  game/objects/gems.cpp
  game/objects/holdable.cpp
  game/objects/item_blocks.cpp
  game/objects/mallet_thrower.cpp
  game/objects/mount.cpp
  game/objects/mount_draw.cpp
  game/objects/mount_forms.cpp
  game/objects/moving_platforms.cpp
  game/objects/onoff_blocks.cpp
  game/objects/physics_parent.cpp
  game/objects/plants.cpp
  game/objects/powerups.cpp
  game/objects/pulleys.cpp
  game/objects/shells.cpp
  game/objects/throw_block.cpp
  game/objects/tongue.cpp
  game/objects/walkers.cpp
  game/objects/warp_pipes.cpp
  game/objects/winged_turtles.cpp
  game/player/animations.cpp
  game/player/door_form.cpp
  game/player/hero.cpp
  game/player/pipe_form.cpp
  game/player/player_draw.cpp
  game/player/step_main.cpp
  game/player/step_swim.cpp
  src/audio/alc_output.cpp
  src/audio/alu_loops.cpp
  src/audio/alu_panning.cpp
  src/audio/alut.cpp
  src/audio/audio_emitter.cpp
  src/audio/audio_functions.cpp
  src/audio/audio_gain.cpp
  src/audio/audio_queue.cpp
  src/audio/audio_system.cpp
  src/audio/media_player.cpp
  src/audio/ogg_stream.cpp
  src/audio/ogg_sync.cpp
  src/audio/sound_legacy.cpp
  src/builtins/achievement_cache.cpp
  src/builtins/action_draw_functions.cpp
  src/builtins/action_functions.cpp
  src/builtins/array_functions.cpp
  src/builtins/collision_functions.cpp
  src/builtins/d3d_functions.cpp
  src/builtins/date_functions.cpp
  src/builtins/display_functions.cpp
  src/builtins/draw_functions.cpp
  src/builtins/external_functions.cpp
  src/builtins/gpu_functions.cpp
  src/builtins/http_functions.cpp
  src/builtins/instance_functions.cpp
  src/builtins/interaction_functions.cpp
  src/builtins/layer_functions.cpp
  src/builtins/math_functions.cpp
  src/builtins/matrix_functions.cpp
  src/builtins/motion_functions.cpp
  src/builtins/resource_backgrounds.cpp
  src/builtins/resource_fonts_scripts.cpp
  src/builtins/resource_objects_rooms.cpp
  src/builtins/resource_paths_timelines.cpp
  src/builtins/resource_sprites.cpp
  src/builtins/room_functions.cpp
  src/builtins/service_stubs.cpp
  src/builtins/shape_functions.cpp
  src/builtins/surface_functions.cpp
  src/builtins/text_functions.cpp
  src/builtins/texture_functions.cpp
  src/builtins/tile_functions.cpp
  src/builtins/variables_global.cpp
  src/builtins/variables_instance.cpp
  src/builtins/variables_physics.cpp
  src/core/code.cpp
  src/core/function_call.cpp
  src/core/instance_lists.cpp
  src/core/js_convert.cpp
  src/core/js_number.cpp
  src/core/memory_manager.cpp
  src/core/name_map.cpp
  src/core/object_model.cpp
  src/core/service_check.cpp
  src/core/value.cpp
  src/core/variable_map.cpp
  src/core/variables.cpp
  src/core/vm/vm_arith.cpp
  src/core/vm/vm_branch.cpp
  src/core/vm/vm_compare.cpp
  src/core/vm/vm_exec.cpp
  src/core/vm/vm_fast.cpp
  src/core/vm/vm_listing.cpp
  src/core/vm/vm_variable.cpp
  src/core/vm/vm_with.cpp
  src/core/with_iterator.cpp
  src/data/background.cpp
  src/data/bitmap.cpp
  src/data/code_constant.cpp
  src/data/debug_info.cpp
  src/data/font.cpp
  src/data/font_draw.cpp
  src/data/game_data.cpp
  src/data/game_load.cpp
  src/data/general_info.cpp
  src/data/object.cpp
  src/data/options.cpp
  src/data/path.cpp
  src/data/prepare_game.cpp
  src/data/room.cpp
  src/data/room_table.cpp
  src/data/script.cpp
  src/data/sprite.cpp
  src/data/sprite_draw.cpp
  src/data/sprite_runtime.cpp
  src/data/sprite_vector.cpp
  src/data/sprite_vector_draw.cpp
  src/data/timeline.cpp
  src/jsobjects/js_array_methods.cpp
  src/jsobjects/js_date.cpp
  src/jsobjects/js_function.cpp
  src/jsobjects/js_global.cpp
  src/jsobjects/js_number.cpp
  src/jsobjects/js_object_builtins.cpp
  src/jsobjects/js_operators.cpp
  src/jsobjects/js_regexp.cpp
  src/jsobjects/js_string.cpp
  src/jsobjects/js_string_methods.cpp
  src/jsobjects/js_string_pattern.cpp
  src/net/debug_link.cpp
  src/net/debug_views.cpp
  src/net/iap.cpp
  src/net/profiler.cpp
  src/net/reliable_udp.cpp
  src/net/steam_leaderboards.cpp
  src/net/steam_remotestorage.cpp
  src/net/steam_userstats.cpp
  src/net/steam_workshop.cpp
  src/net/usage_report.cpp
  src/physics/physics.cpp
  src/physics/physics_check.cpp
  src/physics/physics_fixture.cpp
  src/physics/physics_joint.cpp
  src/physics/physics_joint_functions.cpp
  src/physics/physics_object.cpp
  src/physics/physics_world_particles.cpp
  src/render/adapter_map.cpp
  src/render/batch.cpp
  src/render/d3d_primitives.cpp
  src/render/display.cpp
  src/render/draw_pass.cpp
  src/render/frame_stats.cpp
  src/render/layer_draw.cpp
  src/render/models.cpp
  src/render/particle_draw.cpp
  src/render/particles.cpp
  src/render/primitives.cpp
  src/render/quads.cpp
  src/render/shader_functions.cpp
  src/render/skeleton.cpp
  src/render/skeleton_draw.cpp
  src/render/skeleton_json.cpp
  src/render/textures.cpp
  src/render/vertex_functions.cpp
  src/render/window_views.cpp
  src/run/camera.cpp
  src/run/camera_functions.cpp
  src/run/command_line.cpp
  src/run/gamepad_dinput.cpp
  src/run/gamepad_functions.cpp
  src/run/gesture.cpp
  src/run/gesture_functions.cpp
  src/run/io_record.cpp
  src/run/layer_load.cpp
  src/run/main_loop.cpp
  src/run/motion_planning.cpp
  src/run/room_run.cpp
  src/run/runner.cpp
  src/run/runner_error.cpp
  src/run/saved_game.cpp
  src/run/step_events.cpp
  src/run/virtual_keys.cpp
  src/storage/buffer.cpp
  src/storage/buffer_async.cpp
  src/storage/buffer_functions.cpp
  src/storage/buffer_region.cpp
  src/storage/ds_grid.cpp
  src/storage/ds_map.cpp
  src/storage/ds_map_functions.cpp
  src/storage/ds_priority.cpp
  src/storage/ds_sequence.cpp
  src/storage/ds_text.cpp
  src/storage/file_functions.cpp
  src/storage/highscore.cpp
  src/storage/ini_file.cpp
  src/storage/json_convert.cpp
  src/storage/load_save.cpp
  src/storage/load_save_stream.cpp
  src/storage/program_functions.cpp
  )
function(vd_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
    if(NOT path MATCHES "\\.cpp$" OR name IN_LIST VD_OWN_UNIT OR NOT EXISTS ${path})
      continue()
    endif()
    # The file's using lines name its kind of unit; each kind's files are
    # taken eight at a time.
    file(STRINGS ${path} usings REGEX "^using [^=]*;")
    string(MD5 kind "${usings}")
    string(SUBSTRING ${kind} 0 8 kind)
    if(NOT DEFINED count_${kind})
      set(count_${kind} 0)
    endif()
    math(EXPR batch "${count_${kind}} / 8")
    math(EXPR count_${kind} "${count_${kind}} + 1")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${kind}_${batch})
  endforeach()
endfunction()

# vd_library(NAME SOURCES... [DEPS libs...]): one library per subsystem folder.
function(vd_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vd_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vd_warnings)
endfunction()

# vd_without_fuzz_coverage(): the targets of the calling folder and of the
# folders it adds are compiled without the fuzzers' coverage instrumentation
# (see VD_FUZZ in the top CMakeLists.txt); a folder of code that no fuzz
# target runs calls it first.
macro(vd_without_fuzz_coverage)
  if(VD_FUZZ_COVERAGE)
    get_directory_property(_vd_options COMPILE_OPTIONS)
    list(REMOVE_ITEM _vd_options ${VD_FUZZ_COVERAGE})
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vd_options}")
    unset(_vd_options)
  endif()
endmacro()
# vd_target_without_fuzz_coverage(TARGET): TARGET alone compiled without
# the fuzzers' coverage, in a folder whose other targets have it.
function(vd_target_without_fuzz_coverage target)
  if(VD_FUZZ_COVERAGE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM options ${VD_FUZZ_COVERAGE})
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()
