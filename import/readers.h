// Every reader and detector of the import table. Each family's source file defines its own.
#pragma once

#include <cstdint>

#include "core/formats.h"

namespace kavu {

// RIFF WAVE
int wav_Read(WaveStore& store, File& file);
int wav_Detect(const uint8_t* head);

// IFF and AIFF
int xiff_Read(WaveStore& store, File& file);
int aiff_Detect(const uint8_t* head);
int aifc_Detect(const uint8_t* head);
int iff_Detect(const uint8_t* head);

// Plain sound files
int au_Read(WaveStore& store, File& file);
int au_Detect(const uint8_t* head);
int avr_Read(WaveStore& store, File& file);
int avr_Detect(const uint8_t* head);
int sf_Read(WaveStore& store, File& file);
int sf_Detect(const uint8_t* head);
int smp_Read(WaveStore& store, File& file);
int smp_Detect(const uint8_t* head);
int sndr_Read(WaveStore& store, File& file);
int sndr_Detect(const uint8_t* head);
int sndt_Read(WaveStore& store, File& file);
int sndt_Detect(const uint8_t* head);
int syw_Read(WaveStore& store, File& file);
int syw_Detect(const uint8_t* head);
int txt_Read(WaveStore& store, File& file);
int txt_Detect(const uint8_t* head);
int txw_Read(WaveStore& store, File& file);
int txw_Detect(const uint8_t* head);

// Creative Voice
int voc_Read(WaveStore& store, File& file);
int voc_Detect(const uint8_t* head);

// Raw and generic data
int raw_Read(WaveStore& store, File& file);
int snd_Read(WaveStore& store, File& file);
int ul_Read(WaveStore& store, File& file);
int cdr_Read(WaveStore& store, File& file);
int dewf_Read(WaveStore& store, File& file);
int generic_Read(WaveStore& store, File& file);

// MIDI sample dumps
int sds_Read(WaveStore& store, File& file);
int sds_Detect(const uint8_t* head);
int sdx_Read(WaveStore& store, File& file);
int sdx_Detect(const uint8_t* head);

// Tracker modules
int mod_Read(WaveStore& store, File& file);
int mod_Detect(const uint8_t* head);
int mod669_Read(WaveStore& store, File& file);
int mod669_Detect(const uint8_t* head);
int mtm_Read(WaveStore& store, File& file);
int mtm_Detect(const uint8_t* head);
int stm_Read(WaveStore& store, File& file);
int s3m_Read(WaveStore& store, File& file);
int s3m_Detect(const uint8_t* head);
int s3i_Read(WaveStore& store, File& file);
int s3i_Detect(const uint8_t* head);
int psm_Read(WaveStore& store, File& file);
int psm_Detect(const uint8_t* head);
int ult_Read(WaveStore& store, File& file);
int ult_Detect(const uint8_t* head);
int uwf_Read(WaveStore& store, File& file);
int uwf_Detect(const uint8_t* head);

// Farandoyle, Delusion/XTracker and digital sound modules
int far_Read(WaveStore& store, File& file);
int far_Detect(const uint8_t* head);
int fsm_Read(WaveStore& store, File& file);
int fsm_Detect(const uint8_t* head);
int f2r_Read(WaveStore& store, File& file);
int f2r_Detect(const uint8_t* head);
int dsf_Read(WaveStore& store, File& file);
int dsf_Detect(const uint8_t* head);
int dmf_Read(WaveStore& store, File& file);
int dmf_Detect(const uint8_t* head);
int dsm_Read(WaveStore& store, File& file);
int dsm_Detect(const uint8_t* head);

// Oktalyzer, OctaMED, Digitrakker and Unimod modules
int okt_Read(WaveStore& store, File& file);
int okt_Detect(const uint8_t* head);
int med_Read(WaveStore& store, File& file);
int med_Detect(const uint8_t* head);
int mdl_Read(WaveStore& store, File& file);
int mdl_Detect(const uint8_t* head);
int spl_Read(WaveStore& store, File& file);
int spl_Detect(const uint8_t* head);
int uni_Read(WaveStore& store, File& file);
int uni_Detect(const uint8_t* head);

// FastTracker
int xi_Read(WaveStore& store, File& file);
int xi_Detect(const uint8_t* head);
int xm_Read(WaveStore& store, File& file);
int xm_Detect(const uint8_t* head);

// Streams libsndfile decodes: FLAC, Ogg Vorbis, Opus and MP3
int flac_Read(WaveStore& store, File& file);
int flac_Detect(const uint8_t* head);
int vorbis_Read(WaveStore& store, File& file);
int vorbis_Detect(const uint8_t* head);
int opus_Read(WaveStore& store, File& file);
int opus_Detect(const uint8_t* head);
int mp3_Read(WaveStore& store, File& file);
int mp3_Detect(const uint8_t* head);

// Gravis patches and SoundFont banks
int pat_Read(WaveStore& store, File& file);
int pat_Detect(const uint8_t* head);
int sbk_Read(WaveStore& store, File& file);
int sbk_Detect(const uint8_t* head);
// SoundFont 2 banks; each of the two bank readers hands the other generation to the other.
int sf2_Read(WaveStore& store, File& file);
int sf2_Detect(const uint8_t* head);
// Version 3 banks (Ogg Vorbis samples): sf2_Read takes them; sf3_Read refuses other versions.
int sf3_Read(WaveStore& store, File& file);
int sf3_Detect(const uint8_t* head);

// Ensoniq EPS family instruments and disk images
int efe_Read(WaveStore& store, File& file);
int efe_Detect(const uint8_t* head);
int gkh_Read(WaveStore& store, File& file);
int gkh_Detect(const uint8_t* head);
int eui_Read(WaveStore& store, File& file);

// Kurzweil, Roland and AKAI samplers
int krz_Read(WaveStore& store, File& file);
int krz_Detect(const uint8_t* head);
int sdk_Read(WaveStore& store, File& file);
int akai_Read(WaveStore& store, File& file);  // akai_WaveRead with id 0
int akai_Detect(const uint8_t* head);

// WavePatch banks, drum sets and programs
int wfs_Read(WaveStore& store, File& file);
int wfs_Detect(const uint8_t* head);

}  // namespace kavu
