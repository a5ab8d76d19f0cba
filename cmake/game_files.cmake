# The files the game reads from the folder it is started in, as the build names them: the six
# pictures and the intro tune that make_assets makes, which the build lists as its outputs and
# the package installs (the English pictures are the same names in the folder "en"). The game's
# own list is game_data_files() (src/game/outcome.cpp); a test holds the two alike.
set(KARMU_PICTURE_FILES KARMU_A.PCX KARMU_B.PCX KARMU_C.PCX KARMU_D.PCX KARMU_E.PCX KARMU_F.PCX)
set(KARMU_TUNE_FILE karmu.wav)
set(KARMU_DATA_FILES ${KARMU_PICTURE_FILES} ${KARMU_TUNE_FILE})
