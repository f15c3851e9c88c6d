// The texts of the window's pages and buttons, used exactly as they stand. This file is
// UTF-8; MSVC needs /utf-8 (set in CMakeLists.txt).
#pragma once

#include "build_settings.h"

// a black square
#define TEXT_MARK L"■"
// notes on the touchpad firmware update
#define TEXT_NOTICE_TITLE L"タッチパッドファームウェアのアップデートに関する注意事項"
// read this before updating; when done, click Yes
#define TEXT_READING_REQUEST L"タッチパッドファームウェアのアップデートを実施する前に必ずご一読ください。\n読み終えたら、「はい」のボタンをクリックしてください。"
// run the firmware update now?
#define TEXT_QUESTION L"今すぐ、ファームウェアアップデートを実行しますか？"
// item 1: the update needs a restart, so save open work first; item 2 heading: care during the update
#define TEXT_NOTICE_PIECE1 L"１．作成中、編集中のデータについて\n　　新ファームウェアのアップデート後は、再起動が必要となります。\n　　この時、作成中、編集中のデータをそのままに残しておきますと当該データが消えることがあります。\n　　このような場合、弊社は一切の責任を負いませんので、お客様ご自身の責任により、本アップデート前に、\n　　作成中、もしくは編集中のデータを保存いただくよう、お願いいたします。\n\n２．アップデート中の注意について"
// while the new firmware is being written,
#define TEXT_NOTICE_PIECE2 L"　　新ファームウェアのアップデート中、"
// touching the touchpad may damage it (drawn red)
#define TEXT_NOTICE_PIECE3 L"タッチパッドに触れますとそのタッチパッドが壊れる"
// (end of that sentence)
#define TEXT_NOTICE_PIECE4 L"恐れがあります。"
// never touch the touchpad during the update; item 3: a battery must be fitted; item 4: questions go to the PC support centre
#define TEXT_NOTICE_PIECE5 L"　　アップデート中は、タッチパッドに絶対触れないよう、お願いいたします。\n\n３．新ファームウェアのアップデートを行う際は、必ず、バッテリーを装着するよう、お願いいたします。\n\n４．操作に関する不明点について\n　　本操作に関し、ご不明な点がございましたら、パソコンお客様ご相談センターへお問い合わせください。"
// the firmware is being updated (about 5 minutes); never touch the touchpad
#define TEXT_PROGRESS L"現在、ファームウェアのアップデート中です(約5分かかります)。\nタッチパッドに絶対触れないでください。"
// the update has completed; restart now?
#define TEXT_COMPLETED L"ファームウェアのアップデートが完了しました。\n今すぐ再起動しますか？"
// the firmware update failed
#define TEXT_FAILURE_HEADLINE L"ファームウェアのアップデートに失敗しました。"
// sorry for the trouble; please contact the PC support centre
#define TEXT_SUPPORT_REQUEST L"お手数をおかけしますが、パソコンお客様ご相談センターへお問い合わせください。"
// the computer will now restart
#define TEXT_RESTART L"再起動します"
// the update failed; it will be run again
#define TEXT_RETRY L"ファームウェアのアップデートに失敗しました。\n再度アップデートを実行します。"

// Measured as one block to choose the notice's size; the four line feeds at its end leave
// room for the contact block inside the box.
#define TEXT_WHOLE_NOTICE \
    TEXT_NOTICE_PIECE1 L"\n" TEXT_NOTICE_PIECE2 TEXT_NOTICE_PIECE3 TEXT_NOTICE_PIECE4 L"\n" TEXT_NOTICE_PIECE5 L"\n\n\n\n"

// contact: toll-free number; hours 9 a.m. to 8 p.m., every day of the year
#define TEXT_CONTACT L"連絡先：フリーダイヤル" SUPPORT_PHONE_NUMBER L"\n受付時間：午前9時から午後8時（365日受付）"

#define TEXT_BUTTON_YES L"はい"
#define TEXT_BUTTON_NO  L"いいえ"
#define TEXT_BUTTON_OK  L"OK"
