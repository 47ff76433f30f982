# Build conventions shared by every folder.
#
#   orvo_warnings(target)             warnings on; -Werror in CI
#   orvo_add_test(name SOURCES .. [LIBS ..] [SERIAL])
#                                     a GoogleTest program run under Wine by ctest
#   orvo_add_native_test(name SOURCES .. [LIBS ..])
#                                     a GoogleTest program of the native build
#   orvo_add_fuzzer(name SOURCES .. [LIBS ..] [CORPUS dir..] [SEEDS format..] [DICT format])
#                                     a libFuzzer target of the native build
#   orvo_add_dll(name DEF file SOURCES .. [LIBS ..])
#                                     a DLL with undecorated stdcall exports and
#                                     an import library

option(ORVO_WERROR "Treat warnings as errors" OFF)

set(ORVO_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ORVO_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ORVO_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

function(orvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra
    $<$<BOOL:${ORVO_WERROR}>:-Werror>)
endfunction()

if(ORVO_WINDOWS)
  # Everything links the runtime statically, so the deliverables need no
  # compiler DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # Line tables are all a crash report needs (addr2line gives the same
  # frames, inlined ones too); full debug information costs a fifth of the
  # build and triples the programs' size.
  add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)
  add_compile_definitions(WINVER=0x0501 _WIN32_WINNT=0x0501 _WIN32_IE=0x0600 NOMINMAX STRICT)

  set(_cache "$ENV{ORVO_DEPS_CACHE}")
  if(NOT _cache)
    set(_cache /var/cache/orvo-deps)
  endif()
  set(ORVO_DEPS_PREFIX ${_cache}/${ORVO_ARCH} CACHE PATH "Cross-built dependencies")
  set(_mingw /usr/${ORVO_ARCH}-w64-mingw32)
  function(_orvo_import name lib)
    add_library(Orvo::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(Orvo::${name} PROPERTIES IMPORTED_LOCATION ${lib}
      INTERFACE_INCLUDE_DIRECTORIES ${ORVO_DEPS_PREFIX}/include)
  endfunction()
  _orvo_import(zlib ${_mingw}/lib/libz.a)
  _orvo_import(jpeg ${ORVO_DEPS_PREFIX}/lib/libjpeg.a)
  _orvo_import(png  ${ORVO_DEPS_PREFIX}/lib/libpng16.a)
  _orvo_import(tiff ${ORVO_DEPS_PREFIX}/lib/libtiff.a)
  _orvo_import(gif  ${ORVO_DEPS_PREFIX}/lib/libgif.a)
  set_property(TARGET Orvo::png  PROPERTY INTERFACE_LINK_LIBRARIES Orvo::zlib)
  set_property(TARGET Orvo::tiff PROPERTY INTERFACE_LINK_LIBRARIES Orvo::jpeg Orvo::zlib)
  _orvo_import(gtest      ${ORVO_DEPS_PREFIX}/lib/libgtest.a)
  _orvo_import(gmock      ${ORVO_DEPS_PREFIX}/lib/libgmock.a)
  _orvo_import(gtest_main ${ORVO_DEPS_PREFIX}/lib/libgtest_main.a)
  set_property(TARGET Orvo::gmock PROPERTY INTERFACE_LINK_LIBRARIES Orvo::gtest)
  set_property(TARGET Orvo::gtest_main PROPERTY INTERFACE_LINK_LIBRARIES Orvo::gtest)

  # ctest starts every Windows program through this wrapper (Wine, quiet,
  # the project's own prefix).
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/winerun --arch ${ORVO_ARCH}
      CACHE STRING "" FORCE)
endif()

# The .def file names the exports as i686 stdcall names (Name@bytes, and an
# ordinal where one is fixed). --kill-at exports them undecorated; the
# import library keeps the decorated symbols so that callers' stdcall
# references resolve, which only dlltool writes that way. x86_64 has no
# decoration and links a copy of the .def without it.
function(orvo_add_dll name)
  cmake_parse_arguments(A "" "DEF" "SOURCES;LIBS" ${ARGN})
  set(def ${CMAKE_CURRENT_SOURCE_DIR}/${A_DEF})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    file(READ ${def} text)
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" text "${text}")
    get_filename_component(def_name ${def} NAME)
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${def_name})
    file(WRITE ${def} "${text}")
  endif()
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "lib" IMPORT_SUFFIX ".a")
  target_link_options(${name} PRIVATE -Wl,--kill-at ${def})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${def})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND /usr/bin/${ORVO_TRIPLE}-dlltool --def ${def} --dllname ${name}.dll
              --output-lib $<TARGET_LINKER_FILE:${name}> --kill-at
      VERBATIM)
  endif()
  orvo_warnings(${name})

  # NAME_delayed: the same exports through a delay-import library, for a
  # program that should load the DLL at its first call rather than at its
  # start. The DLL is built beside it all the same.
  set(delaylib ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.delay.a)
  add_custom_command(OUTPUT ${delaylib}
    COMMAND /usr/bin/${ORVO_TRIPLE}-dlltool --def ${def} --dllname ${name}.dll
            --output-delaylib ${delaylib} --kill-at
    DEPENDS ${def} VERBATIM)
  add_custom_target(${name}_delaylib DEPENDS ${delaylib})
  add_library(${name}_delayed INTERFACE)
  target_link_libraries(${name}_delayed INTERFACE ${delaylib})
  # Each entry's slot holds the address of the entry's stub, which calls the
  # loader, until the first call. The i686 linker takes a stub that no one
  # calls by its plain name (callers of a dllimport declaration go through
  # the slot) for an unused jump of an ordinary import library and drops
  # it: the slot then holds 0, and the first call jumps there. A reference
  # to every stub keeps them all.
  file(STRINGS ${def} exports REGEX "^[ \t]+[A-Za-z_]")
  list(TRANSFORM exports REPLACE "^[ \t]+([A-Za-z_][A-Za-z0-9_@]*).*" "\\1")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    list(TRANSFORM exports PREPEND "_")
  endif()
  list(TRANSFORM exports PREPEND "LINKER:--undefined=")
  target_link_options(${name}_delayed INTERFACE ${exports})
  target_include_directories(${name}_delayed INTERFACE $<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>)
  add_dependencies(${name}_delayed ${name} ${name}_delaylib)
endfunction()

function(orvo_add_test name)
  cmake_parse_arguments(A "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} orvo_testsupport Orvo::gmock Orvo::gtest)
  orvo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no WORKING_DIRECTORY ${ORVO_BIN_DIR})
  # No time limit here: the scripts give ctest one (--timeout) sized for
  # the machine they run on.
  if(A_SERIAL)
    # Tests that move the mouse, type keys or take the focus share one desktop.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK desktop)
  endif()
endfunction()

function(orvo_add_native_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gtest)
  orvo_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
endfunction()

# Each fuzz target leaves fuzzers/NAME.txt for scripts/fuzz.sh: its binary,
# its seed corpora and its dictionary. CORPUS names folders of the source
# tree; SEEDS names formats whose corpora tests/fuzzseeds makes at build
# time; DICT is one of that folder's dictionaries (gif, tiff, ...). The
# libraries it links are instrumented like the whole native tree.
set(ORVO_FUZZ_SEEDS ${CMAKE_BINARY_DIR}/fuzz-seeds)
function(orvo_add_fuzzer name)
  cmake_parse_arguments(A "" "DICT" "SOURCES;LIBS;CORPUS;SEEDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  orvo_warnings(${name})
  set(content "bin $<TARGET_FILE:${name}>\n")
  foreach(dir ${A_CORPUS})
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND content "corpus ${dir}\n")
  endforeach()
  foreach(format ${A_SEEDS})
    string(APPEND content "corpus ${ORVO_FUZZ_SEEDS}/${format}\n")
  endforeach()
  if(A_SEEDS)
    add_dependencies(${name} fuzz_seeds)
  endif()
  if(A_DICT)
    string(APPEND content "dict ${CMAKE_SOURCE_DIR}/tests/fuzzseeds/${A_DICT}.dict\n")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers/${name}.txt CONTENT "${content}")
endfunction()

# The native tree links the image libraries that scripts/build-deps.sh
# builds natively with the flags below.
if(ORVO_NATIVE)
  set(_cache "$ENV{ORVO_DEPS_CACHE}")
  if(NOT _cache)
    set(_cache /var/cache/orvo-deps)
  endif()
  set(ORVO_NATIVE_DEPS ${_cache}/native CACHE PATH "Natively built, instrumented dependencies")
  if(NOT EXISTS ${ORVO_NATIVE_DEPS}/lib/libtiff.a)
    message(FATAL_ERROR "No native image libraries in ${ORVO_NATIVE_DEPS}: run scripts/setup.sh")
  endif()
  function(_orvo_native_import name lib)
    add_library(Orvo::${name} STATIC IMPORTED GLOBAL)
    set_target_properties(Orvo::${name} PROPERTIES IMPORTED_LOCATION ${ORVO_NATIVE_DEPS}/lib/${lib}
      INTERFACE_INCLUDE_DIRECTORIES ${ORVO_NATIVE_DEPS}/include)
  endfunction()
  _orvo_native_import(zlib libz.a)
  _orvo_native_import(jpeg libjpeg.a)
  _orvo_native_import(png  libpng16.a)
  _orvo_native_import(tiff libtiff.a)
  _orvo_native_import(gif  libgif.a)
  set_property(TARGET Orvo::png  PROPERTY INTERFACE_LINK_LIBRARIES Orvo::zlib m)
  set_property(TARGET Orvo::tiff PROPERTY INTERFACE_LINK_LIBRARIES Orvo::jpeg Orvo::zlib m)
endif()

# The native tree: sanitizers everywhere, and every library built with
# libFuzzer's coverage instrumentation, so that a fuzz target sees the
# branches of the code it calls and not only its own. Programs that are not
# fuzzers take the instrumentation's hooks from the sanitizer runtime.
if(ORVO_NATIVE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    -fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=address,undefined)
endif()
