# The face detector's test and benchmark pictures, grey (8-bit PGM, as the
# detector takes them) so that the Linux and the Windows builds read the
# same pixels: photos of dlib's examples (examples/faces of its sources)
# and of python3-skimage (its data folder), and pictures without a face,
# made by ImageMagick; without comments (-strip), so that a reader finds
# the header alone.
#
#   cmake -DOUT=FOLDER -DFACES=DLIB_EXAMPLE_FACES -DSKIMAGE=SKIMAGE_DATA -DCONVERT=...
#     -P make_face_pictures.cmake
cmake_minimum_required(VERSION 3.25)

file(MAKE_DIRECTORY ${OUT})
function(make name)
  execute_process(COMMAND ${CONVERT} ${ARGN} -strip -colorspace Gray -depth 8 ${OUT}/${name}.pgm
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "convert could not make ${OUT}/${name}.pgm")
  endif()
endfunction()

# One face, 565 x 800 (scanned at its own size).
make(portrait ${FACES}/Tom_Cruise_avp_2014_4.jpg)
# Its middle as a 400 x 400 square, the head filling it (scanned at twice
# its size).
make(portrait400 ${FACES}/Tom_Cruise_avp_2014_4.jpg -gravity center -crop 565x565+0+0 +repage
  -resize 400x400)
# Two faces, of about 75 and 63 pixels, 400 x 500.
# A head of about 60 pixels: found only in the picture scanned at twice its size.
make(small_head ${FACES}/Tom_Cruise_avp_2014_4.jpg -gravity center -crop 565x565+0+0 +repage
  -resize 90x90 -gravity center -background gray50 -extent 300x200)
make(two_faces ${FACES}/2009_004587.jpg)
# Three faces, of about 109, 91 and 90 pixels, 500 x 375.
make(three_faces ${FACES}/2008_002506.jpg)
# A group, brought to 1,000 pixels across as a caller brings a big photo.
make(group1000 ${FACES}/bald_guys.jpg -resize 1000x)
# The astronaut, 512 x 512, and the same turned 12 degrees clockwise (her
# head too), its middle kept at 512 x 512.
make(astronaut ${SKIMAGE}/astronaut.png)
make(astronaut_turned ${SKIMAGE}/astronaut.png -background gray50 -rotate 12 -gravity center
  -crop 512x512+0+0 +repage)
# No face: ImageMagick's rose (70 x 46), a plasma cloud, a cat, a cup of
# coffee and a rocket on its launch pad.
make(rose rose:)
make(plasma -size 400x400 -seed 7 plasma:fractal)
make(cat ${SKIMAGE}/chelsea.png)
make(coffee ${SKIMAGE}/coffee.png)
make(rocket ${SKIMAGE}/rocket.jpg)
