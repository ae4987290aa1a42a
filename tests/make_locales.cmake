# Makes the locales that the Wine tests start the Windows programs under,
# in OUT, with localedef from the definitions of Debian's package
# "locales": Wine takes its ANSI code page from the locale (pt_BR 1252,
# ja_JP 932, ru_RU 1251), and the user's interface language from
# LC_MESSAGES, which the tests set to en_US unless a case asks for another.
# Run as: cmake -DOUT=folder -P make_locales.cmake
cmake_minimum_required(VERSION 3.25)
find_program(LOCALEDEF localedef REQUIRED)
file(MAKE_DIRECTORY ${OUT})
foreach(locale pt_BR ja_JP ru_RU en_US)
  if(NOT EXISTS ${OUT}/${locale}.UTF-8/LC_CTYPE)
    execute_process(COMMAND ${LOCALEDEF} -i ${locale} -f UTF-8 ${OUT}/${locale}.UTF-8
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
    # localedef says 1 when it wrote the locale with warnings.
    if(NOT EXISTS ${OUT}/${locale}.UTF-8/LC_CTYPE)
      message(FATAL_ERROR "localedef could not make ${locale}.UTF-8 (${status}): ${errors}")
    endif()
  endif()
endforeach()
