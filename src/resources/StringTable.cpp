/*
 * Holds the tool's interface texts in English and Bulgarian and hands them out by numeric id, in
 * the language chosen with SetUiLanguage. kEntries is a compile-time array sorted by id.
 * StrictlyAscending checks that order in a static_assert, so LoadText can bisect with lower_bound.
 * An unknown or zero id gives an empty string. The chosen language lives in one file-level
 * variable read on each LoadText call. StringTableIds lists every id, and the two list functions
 * pair table ids with the numbers 0 upward.
 */
#include "resources/StringTable.h"

#include "protocol/Cp1251.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the table: an id and the same text in two languages. The texts are string literals,
// so the pointers stay valid for the whole run and the array can be constexpr.
struct Entry {
    // Must be unique and ascending across kEntries, which the static_assert enforces. Gaps are
    // allowed and common: 4 is followed by 11, and 155 by 302.
    quint16 id;
    // Used when the stored language is anything other than LangBulgarian. Like the Bulgarian text,
    // it may hold %1-style or printf-style markers that the caller fills.
    const char* english;   // UTF-8
    // Every entry supplies this text, and LoadText picks it without falling back to English, so an
    // added entry needs both texts.
    const char* bulgarian; // UTF-8
};

// Kept sorted by id so lookup can bisect; the check below guards edits.
constexpr Entry kEntries[] = {
    {1, "Device Setup", "Общи настройки"},
    {2, "In/Out", "Входове/Изходи"},
    {3, "Script", "Скрипт"},
    {4, "Firmware Updater", "FW Обновяване"},
    {11, "Device info:", "Информация за устройството:"},
    {12, "SN №", "SN №"},
    {13, "Device Name", "Име на устройството"},
    {14, "In 1", "Вход 1"},
    {15, "In 2", "Вход 2"},
    {16, "Power Supply", "Захранване"},
    {17, "GSM Signal Level", "Ниво на GSM сигнала"},
    {18, "Out 1", "Изход 1"},
    {19, "Out 2", "Изход 2"},
    {20, "Main", "Основен "},
    {26, "Incoming call", "Входящо обаждане"},
    {30, "Max. call duration", "Макс. продължителност на разговор"},
    {31, "Call retries", "Повторни обаждания"},
    {32, "Automatic report", "Автоматичен отчет"},
    {34, "Battery Voltage", "Напрежение на батерията"},
    {35, "Filter time", "Време на филтъра"},
    {36, "State", "Състояние"},
    {37, "Mode", "Режим"},
    {38, "Period", "Период"},
    {39, "Action", "Действие"},
    {40, "Input name/SMS text", "Име на входа/SMS текст"},
    {41, "Dialing mode", "Режим на набиране"},
    {42, "Power supply notification", "Известие за захранването"},
    {43, "Unauthorized SMS replies", "Отговори на неоторизирани SMS"},
    {44, "Disable unauthorized SMS replies", "Без отговори на неоторизирани SMS"},
    {45, "SMS when restore", "SMS при възстановяване"},
    {46, "Connection: ", "Връзка: "},
    {100, "Refresh", "Опресни"},
    {101, "Open", "Отвори"},
    {102, "Close", "Затвори"},
    {104, "Read all", "Прочети всички"},
    {105, "Upload changes", "Запиши промените"},
    {106, "Read from device", "Прочети от устройството"},
    {107, "Upload to device", "Запиши в устройството"},
    {108, "Restart Device", "Рестартирай устройството"},
    {109, "Factory settings", "Фабрични настройки"},
    {110, "Read from file", "Прочети от файл"},
    {111, "Save all to file", "Запиши всичко във файл"},
    {112, "Read status", "Прочети състоянието"},
    {113, "Load script from file", "Зареди скрипт от файл"},
    {114, "Save script to file", "Запиши скрипта във файл"},
    {115, "Send script to device", "Изпрати скрипта към устройството"},
    {116, "UPDATE", "Обнови"},
    {117, "STOP UPDATE", "Стоп"},
    {118, "RESTORE", "ИЗКЛЮЧИ"},
    {119, "SET", "ВКЛЮЧИ"},
    {120, "Read first five", "Прочети първите пет"},
    {150, "INPUTS", "ВХОДОВЕ"},
    {151, "OUTPUTS", "ИЗХОДИ"},
    {152, "Authorized phone numbers", "Оторизирани телефонни номера"},
    {153, "0 sec", "0 сек"},
    {154, "0 min", "0 мин"},
    {155, "0 h", "0 ч"},
    {302, "Do you want to restart device?", "Желаете ли да рестартирате устройството?"},
    {304, "Upload phone numbers settings complete successfully.",
     "Настройките на телефонните номера са записани успешно."},
    {305, "Read phone numbers settings successfully.",
     "Настройките на телефонните номера са прочетени успешно."},
    {307, "Upload 'Device Setup' successfully.",
     "Настройките от 'Общи настройки' са записани успешно."},
    {308, "Read 'Device Setup' successfully.",
     "Настройките от 'Общи настройки' са прочетени успешно."},
    {309, "Error in sending script.", "Грешка при изпращане на скрипта."},
    {310, "Upload complete successfully.", "Записът завърши успешно."},
    {311, "FW Update process complete successfully.", "Обновяването на FW завърши успешно."},
    {312, "Error in firmware file.", "Грешка във FW файла."},
    {313, "Wrong device firmware.", "Грешен FW за устройството."},
    {314, "Wrong file type. Missing firmware version.",
     "Грешен тип на файла. Липсва версия на FW."},
    {315, "File length ERROR.", "ГРЕШКА в дължината на файла."},
    {316, "Unknown device.", "Непознато устройство."},
    {317, "FW Update is canceled.", "Обновяването на FW е прекратено."},
    {320,
     "Firmware version %0.2f will be uploaded.\nPlease don't remove USB cable during update "
     "process!",
     "Обновяване на FW с версия %0.2f.\nМоля, не премахвайте USB кабела по време на процеса!"},
    {321, "Error during FW update process.", "Грешка по време на обновяването на FW."},
    {322, "Do you want to Reset to Factory Settings?",
     "Желаете ли да възстановите фабричните настройки?"},
    {324, "Read 'In/Outs' settings successfully.",
     "Настройките от 'Входове/Изходи' са прочетени успешно."},
    {325, "Upload 'Device Inputs' settings successfully.",
     "Настройките на входовете са записани успешно."},
    {326, "Invalid '", "Невалиден номер '"},
    {327, " is opened successfully.", " е отворен успешно."},
    {328, " is closed.", " е затворен."},
    {329, "Missing response for MsgID: ", "Липсва отговор за MsgID: "},
    {330, "Missing response - required Cmd: ", "Липсва отговор - изискана команда: "},
    {331, "ERROR!!! Device not responding!", "ГРЕШКА!!! Устройството не отговаря!"},
    {332, "Device with HW version %s can not update with FW version %s",
     "Устройство с HW версия %s не може да се обнови с FW версия %s"},
    {333, "Entered text should be Latin. Would you like exchange with Latin - %s?",
     "Въведеният текст трябва да е на латиница. Желаете ли да бъде заменен с латиница - %s?"},
    {334, "You can not open this port, because it is inaccessible or opened by another program.",
     "Не можете да отворите този порт, защото е недостъпен или е отворен от друга програма."},
    {335, "'Power supply notification' can't be less than 5 sec.",
     "'Известие за захранването' не може да бъде по-малко от 5 сек."},
    {336,
     "The selected version is lower than the one in your device and all current settings will be "
     "lost. Before re-typing, please click the 'Factory Settings'.",
     "Избраната версия е по-ниска от тази в устройството и всички текущи настройки ще бъдат "
     "загубени. Преди повторното въвеждане, моля, натиснете 'Фабрични настройки'."},
    {337, "Device with this HW version can not update with FW version lower than 2.12",
     "Устройство с тази HW версия не може да се обнови с FW версия, по-ниска от 2.12"},
    {338, "No USB device", "Липсва USB устройство"},
    {339, "Incoming USB message too long", "Входящото USB съобщение е твърде дълго"},
    {340, "USB device disconnected", "USB устройството е изключено"},
    {341, "Device cannot proceed with the update sequence by USB",
     "Устройството не може да продължи обновяването през USB"},
    {342, "First five phone numbers settings have been read successfully.",
     "Настройките на първите пет телефонни номера са прочетени успешно."},
    {343, "Successfully reset to factory settings.",
     "Фабричните настройки са възстановени успешно."},
    // Platform notes of the traffic log: opening refused for lack of rights.
    {344,
     "Access denied: this user may not open the serial port. On Linux add the user to the "
     "dialout group (sudo usermod -aG dialout USER) and log in again.",
     "Достъпът е отказан: този потребител няма право да отвори серийния порт. В Linux "
     "добавете потребителя към групата dialout (sudo usermod -aG dialout USER) и влезте "
     "отново."},
    {345,
     "Access denied: this user may not open the USB device. On Linux install the udev rule "
     "70-korvel.rules (see README) and plug the device in again.",
     "Достъпът е отказан: този потребител няма право да отвори USB устройството. В Linux "
     "инсталирайте udev правилото 70-korvel.rules (вижте README) и включете устройството "
     "отново."},
    // Firmware updater: the file dialog and the reasons a file or key cannot be used.
    {360, "Binary files (*.dat)|*.dat", "Двоични файлове (*.dat)|*.dat"},
    {361, "The firmware file cannot be read: ", "FW файлът не може да бъде прочетен: "},
    {362,
     "The firmware version in the file is not a number: ", "Версията на FW във файла не е число: "},
    {363, "The firmware key file cannot be used: ", "Файлът с FW ключа не може да се използва: "},
    {364, "Open firmware file", "Отваряне на FW файл"},
    // Settings and script files that cannot be written or read: the file and the reason.
    {365, "The file %1 could not be saved.\n%2", "Файлът %1 не може да бъде записан.\n%2"},
    {366, "The file %1 could not be read.\n%2", "Файлът %1 не може да бъде прочетен.\n%2"},
    {367, "The file is larger than %1 bytes.", "Файлът е по-голям от %1 байта."},
    {368, "The file holds binary data, not text.", "Файлът съдържа двоични данни, а не текст."},
    // Notes of the traffic log about the link.
    {370, "Device lost: ", "Устройството е изгубено: "},
    {371, "hang-up on the port", "прекъсване на връзката с порта"},
    {400, "Configuration", "Конфигурация"},
    {401, "Port", "Порт"},
    {402, "Language", "Език"},
    {500, "None", "Няма"},
    {501, "Voice", "Глас"},
    {502, "Out 1 toggle", "Превключване на изход 1"},
    {503, "Voice+Out 1 toggle", "Глас+превключване на изход 1"},
    {504, "Out 2 toggle", "Превключване на изход 2"},
    {505, "Voice+Out 2 toggle", "Глас+превключване на изход 2"},
    {506, "Outs toggle", "Превключване на изходите"},
    {507, "Voice+Outs toggle", "Глас+превключване на изходите"},
    {508, "None", "Няма"},
    {509, "Voice", "Глас"},
    {510, "SMS", "SMS"},
    {511, "Both", "Глас и SMS"},
    {512, "Trigger", "Тригер"},
    {513, "Pulse", "Импулс"},
    {514, "LED", "LED"},
    {515, "Single response", "До първи отговорил"},
    {516, "Dial all", "С отговор от всички"},
    {519, "Off", "Изключено"},
    {520, "On", "Включено"},
    {600, "Read", "Прочети"},
    {601, "Upload", "Запиши"},
    {602, "Max. 40 Latin characters", "Макс. 40 символа на латиница"},
    {603, "+ or 00 followed by country code and phone number (e.g. +44... or 0044...)",
     "+ или 00 следвано от код на държавата и телефонен номер (+359... или 00359...)"},
    {604, "Incoming call action", "Действие при входящо обаждане"},
    {605, "Action after Input 1 activation", "Действие при активиране на вход 1"},
    {606, "Action after Input 2 activation", "Действие при активиране на вход 2"},
    {607, "SMS notification after Output 1 change", "SMS известие при промяна на изход 1"},
    {608, "SMS notification after Output 2 change", "SMS известие при промяна на изход 2"},
    {610, "Max. call attempts", "Макс. брой опити за обаждане"},
    {611, "Device automatic report interval", "Интервал на автоматичния отчет на устройството"},
    {612, "1-60 min", "1-60 мин"},
    {613, "0-720 hours (0-disabled)", "0-720 часа (0-изключено)"},
    {614, "Min. input filter time", "Мин. време на филтъра на входа"},
    {615, "1-60 sec", "1-60 сек"},
    {616, "Activated", "Активиран"},
    {617, "Deactivated", "Деактивиран"},
    {618, "On", "Включен"},
    {619, "Off", "Изключен"},
    {620, "1-255 sec", "1-255 сек"},
    {621, "1-255 sec", "1-255 сек"},
    {622, "Max. 20 Latin characters", "Макс. 20 символа на латиница"},
    {623, "Single response: Stop calling after the first response\nDial all: Call all contacts",
     "До първи отговорил: Спира обажданията след първия отговор\nС отговор от всички: Обажда се на "
     "всички контакти"},
    {624, "0-disable, 5-180 sec", "0-изключено, 5-180 сек"},
    {700, "Dock mode", "Прикачен към прозореца"},
    {701, "Stay on top", "Режим 'Stay on top'"},
    {702, "Auto", "Авто"},
    {703, "… [%1 characters in all; the capture file keeps the whole line]",
     "… [общо %1 знака; файлът за запис пази целия ред]"},
    {704,
     "%1 more device error reports arrived while this message was open; the traffic log "
     "holds every one.",
     "Докато това съобщение беше отворено, пристигнаха още %1 съобщения за грешка от "
     "устройството; журналът на обмена пази всички."},
    {705, "Opens the port at start: auto, usb, or a serial port's name or path.",
     "Отваря порта при старт: auto, usb или име или път на сериен порт."},
    {706, "Interface language: en or bg.", "Език на интерфейса: en или bg."},
    {707, "Unknown value of --lang: %1 (use en or bg).",
     "Непозната стойност на --lang: %1 (използвайте en или bg)."},
    // korvel-cli, the command-line front end.
    {750, "Usage: korvel-cli [options] command [arguments]",
     "Употреба: korvel-cli [опции] команда [аргументи]"},
    {751, "Commands:", "Команди:"},
    {752, "Options:", "Опции:"},
    {753, "Answers Yes/OK to the tool's questions.",
     "Отговаря с Да/OK на въпросите на програмата."},
    {754, "Prints every line exchanged with the device on standard error.",
     "Извежда всеки ред от обмена с устройството на стандартния изход за грешки."},
    {755, "Captures every line exchanged with the device into this file.",
     "Записва всеки ред от обмена с устройството в този файл."},
    {756, "Shows this help.", "Показва тази помощ."},
    {757, "Shows the program's version.", "Показва версията на програмата."},
    {758, "Unknown option: %1", "Непозната опция: %1"},
    {759, "The option %1 needs a value.", "Опцията %1 изисква стойност."},
    {760, "Unknown command: %1", "Непозната команда: %1"},
    {761, "Wrong arguments for %1. Use: %2", "Грешни аргументи за %1. Употреба: %2"},
    {762, "No command given.", "Не е зададена команда."},
    {763, "Run 'korvel-cli --help' for the commands and options.",
     "Изпълнете 'korvel-cli --help' за командите и опциите."},
    {764, " (y/n) ", " (д/н) "},
    {765, "No terminal to ask and no --yes: the answer is No.",
     "Няма терминал за въпроса и няма --yes: отговорът е Не."},
    {766, "FW version", "Версия на FW"},
    {767, "HW version", "Версия на HW"},
    {768, "SIM ID", "SIM ID"},
    {769, "No device answered on any port.", "Никое устройство не отговори на нито един порт."},
    {770,
     "Connects and prints the device's version text, firmware and hardware versions, serial "
     "number and SIM identity.",
     "Свързва се и извежда текста на версията, версиите на FW и HW, серийния номер и SIM "
     "идентификатора на устройството."},
    {771, "The port: auto (search, the default), usb, or a serial port's name or path.",
     "Портът: auto (търсене, по подразбиране), usb или име или път на сериен порт."},
    {772, "Reads the status: inputs, outputs, supply and battery voltage, GSM signal level.",
     "Прочита състоянието: входове, изходи, напрежение на захранването и батерията, ниво на "
     "GSM сигнала."},
    {773, "Switches an output by hand, as its SET / RESTORE button does, and prints its state.",
     "Превключва изход ръчно, както бутонът му ВКЛЮЧИ / ИЗКЛЮЧИ, и извежда състоянието му."},
    {774, "Restarts the device (asks first).", "Рестартира устройството (пита преди това)."},
    {775, "Returns the device to its factory settings (asks first).",
     "Връща фабричните настройки на устройството (пита преди това)."},
    {776,
     "Updates the device's firmware from a .dat file, with the checks and the question of "
     "\"UPDATE\".",
     "Обновява FW на устройството от .dat файл, с проверките и въпроса на \"Обнови\"."},
    {777, "Sends a script to the device line by line, as \"Send script to device\" does.",
     "Изпраща скрипт към устройството ред по ред, както \"Изпрати скрипта към устройството\"."},
    {778, "Reads \"Device Setup\", \"In/Out\" or both and prints them as a settings file.",
     "Прочита \"Общи настройки\", \"Входове/Изходи\" или двете и ги извежда като файл с "
     "настройки."},
    {779, "Reads everything and writes the settings file, as \"Save all to file\" does.",
     "Прочита всичко и записва файла с настройки, както \"Запиши всичко във файл\"."},
    {780,
     "Applies a settings file as \"Read from file\" does, with every number row it holds, and "
     "uploads both tabs.",
     "Прилага файл с настройки както \"Прочети от файл\", с всеки ред номера в него, и записва "
     "двата раздела."},
    {781,
     "Reads the device and prints where it differs from a settings file (exit 1 when it "
     "does).",
     "Прочита устройството и извежда разликите с файл с настройки (изход 1, ако има такива)."},
    {782, "%1, line %2 is not a setting the tool can read: %3",
     "%1, ред %2 не е настройка, която програмата може да прочете: %3"},
    {783, "Lines that differ between the device (-) and the file (+): %1",
     "Редове, които се различават между устройството (-) и файла (+): %1"},
    {784, "The device holds the file's settings.", "Устройството съдържа настройките от файла."},
    // korvel-mkfw, the firmware file maker.
    {785,
     "Makes a Korvel firmware file (.dat) from a firmware image. The image must already\n"
     "hold its version marker and product tag. The key is korvel-firmware.ini beside this\n"
     "program, else in the user's configuration folder, else the built-in one; --key names\n"
     "a key file instead.",
     "Създава файл с фърмуер за Korvel (.dat) от образ на фърмуера. Образът трябва вече\n"
     "да съдържа маркера на версията и етикета на продукта. Ключът е korvel-firmware.ini до\n"
     "тази програма, иначе в папката с настройки на потребителя, иначе вграденият; --key\n"
     "задава друг файл с ключ."},
    {786, "The firmware image.", "Образът на фърмуера."},
    {787, "The file to write.", "Файлът, който да се запише."},
    {788, "Key file to use (korvel-firmware.ini format).",
     "Файл с ключ (във формата на korvel-firmware.ini)."},
    {789, "Store the image instead of deflating it.", "Съхранява образа, без да го компресира."},
    {790, "Leave the entry unencrypted (the tool reads it all the same).",
     "Оставя записа некриптиран (програмата го чете по същия начин)."},
    {791, "Name of the entry in the archive (default firmware.bin).",
     "Име на записа в архива (по подразбиране firmware.bin)."},
    {792,
     "usage: korvel-mkfw IMAGE OUT.dat [--key FILE]\n"
     "       korvel-mkfw --new-key OUT.ini\n"
     "       korvel-mkfw --test-image VERSION OUT.bin [--size N]",
     "употреба: korvel-mkfw ОБРАЗ ИЗХОД.dat [--key ФАЙЛ]\n"
     "          korvel-mkfw --new-key ИЗХОД.ini\n"
     "          korvel-mkfw --test-image ВЕРСИЯ ИЗХОД.bin [--size N]"},
    {793, "key file %1: %2", "файл с ключ %1: %2"},
    {794, "warning: %1 (the tool will refuse this file)",
     "предупреждение: %1 (програмата ще откаже този файл)"},
    {795, "%1: %2 bytes of image, key %3", "%1: %2 байта образ, ключ %3"},
    {796, "built in", "вграденият"},
    {800, "Capture to file", "Запиши във файл"},
    {801, "Clear", "Изтрий"},
    {900, "Phone number", "Телефонен номер"},
    {901, "Incoming call", "Входящо обаждане"},
    {902, "Action of 'In1'", "Действие на 'Вход 1'"},
    {903, "Action of 'In2'", "Действие на 'Вход 2'"},
    {904, "SMS for Output 1", "SMS за изход 1"},
    {905, "SMS for Output 2", "SMS за изход 2"},
    // Why a serial port could not be opened: shown after the port's name.
    {1000, "not found", "не е намерен"},
    {1001, "not a serial device", "не е сериен порт"},
    {1002, "busy (opened by another program)", "зает (отворен от друга програма)"},
    {1003, "no permission (the user must be in the dialout group)",
     "няма права (потребителят трябва да е в групата dialout)"},
    {1004, "cannot be opened", "не може да бъде отворен"},
    // Outcomes of operations: causes, then step names.
    {1100, "no answer after %1 attempts", "няма отговор след %1 опита"},
    {1101, "reply %1 missing", "липсва отговор %1"},
    {1102, "device lost", "връзката с устройството е изгубена"},
    {1103, "another operation is running", "изпълнява се друга операция"},
    {1104, "no device connected", "няма свързано устройство"},
    {1105, "refused", "отказано"},
    {1106, "declined", "отказано от оператора"},
    {1107, "stopped by the operator", "спряно от оператора"},
    {1108, "the unit cancelled the update", "устройството отмени обновяването"},
    {1109, "request %1, reply %2", "заявка %1, отговор %2"},
    {1110, "request %1", "заявка %1"},
    {1111, "numbers row %1", "ред %1 на номерата"},
    {1112, "script line %1", "ред %1 на скрипта"},
    {1113, "chunk %1 of %2", "част %1 от %2"},
    {1114, "the device did not confirm", "устройството не потвърди"},
    {1115, "failed", "неуспешно"},
    {1116, "connect", "свързване"},
    {1117, "firmware file", "FW файл"},
    {1118, "firmware update", "FW обновяване"},
    {1119, "settings file", "файл с настройки"},
    {1120, "device version", "версия на устройството"},
    {1121, "serial number", "сериен номер"},
    {1122, "SIM ID", "SIM ID"},
    {1123, "status", "състояние"},
    {1124, "Out 1 switch", "превключване на изход 1"},
    {1125, "Out 2 switch", "превключване на изход 2"},
    {1130, "In 1 filter time", "време на филтъра на вход 1"},
    {1131, "In 2 filter time", "време на филтъра на вход 2"},
    {1132, "Out 1 mode and period", "режим и период на изход 1"},
    {1133, "Out 2 mode and period", "режим и период на изход 2"},
    {1134, "In 1 name/SMS text", "име/SMS текст на вход 1"},
    {1135, "In 2 name/SMS text", "име/SMS текст на вход 2"},
    {1136, "In 1 SMS when restore", "SMS при възстановяване на вход 1"},
    {1137, "In 2 SMS when restore", "SMS при възстановяване на вход 2"},
    // Why a value or a line cannot go to a unit.
    {1140, "%1 is outside %2", "%1 е извън %2"},
    {1141, "longer than %1 characters", "по-дълъг от %1 знака"},
    {1142, "holds a character a frame cannot carry (*, line end)",
     "съдържа знак, който съобщението не може да носи (*, край на ред)"},
    {1143, "up to %1 characters", "до %1 знака"},
    {1144, "period %1 is outside %2", "периодът %1 е извън %2"},
    {1145, "needs firmware %1", "изисква фърмуер %1"},
    {1146, "needs hardware %1", "изисква хардуер %1"},
    {1147, "needs firmware %1 or %2", "изисква фърмуер %1 или %2"},
    // What the device's answers or its silence showed.
    {1160, "acknowledgement with a wrong number (got %1, sent %2)",
     "потвърждение с грешен номер (получен %1, изпратен %2)"},
    {1161, "reply came before its acknowledgement", "отговорът дойде преди потвърждението си"},
    {1162, "the unit reported: %1", "устройството съобщи: %1"},
    {1163, "the unit asked for no chunk for %1 s", "устройството не поиска част %1 сек"},
    {1164, "the unit did not start again within %1 s (no start notice)",
     "устройството не стартира отново до %1 сек (няма известие за старт)"},
    {1165, "waiting for chunk %1: %2 s", "изчакване на част %1: %2 сек"},
    // Why a settings file or script cannot be saved to a path.
    {1200, "%1 is a device, not a file.", "%1 е устройство, а не файл."},
    {1201, "%1 is a named pipe (FIFO), not a file.", "%1 е именуван канал (FIFO), а не файл."},
    {1202, "%1 is a folder, not a file.", "%1 е папка, а не файл."},
    {1203, "%1 is a socket, not a file.", "%1 е сокет, а не файл."},
    {1204, "%1 is not a regular file.", "%1 не е обикновен файл."},
    {1205, "%1 is read-only.", "%1 е само за четене."},
    // Why a line of a settings file is not applied.
    {1220, "not a message", "не е съобщение"},
    {1221, "an identity reply, not a setting", "отговор с данни за устройството, а не настройка"},
    {1222, "a notice of the device, not a setting", "известие от устройството, а не настройка"},
    {1223, "code %1 is neither a setting nor a numbers row",
     "кодът %1 не е нито настройка, нито ред с номер"},
    {1224, "%1 takes %2 value field(s), the line has %3",
     "%1 приема %2 поле(та) със стойност, а редът има %3"},
    {1225, "%1: value field %2 is not a number: %3", "%1: поле %2 със стойност не е число: %3"},
    {1226, "%1: row index %2 is outside %3", "%1: индексът на реда %2 е извън %3"},
    {1227, "%1: the line could not be applied", "%1: редът не можа да бъде приложен"},
    {1228, "needs firmware %1 and hardware %2", "изисква фърмуер %1 и хардуер %2"},
    {1229, "no numbers rows before a unit's version is known",
     "няма редове с номера, преди версията на устройството да е известна"},
    // "Read from file": the one box about the lines left out.
    {1230, "Lines of %1 that were not applied:", "Редове от %1, които не бяха приложени:"},
    {1231, "Not held by this unit:", "Не се поддържат от това устройство:"},
    {1232, "Line %1: %2: %3", "Ред %1: %2: %3"},
    {1233, "... and %1 more", "... и още %1"},
    // korvel-cli about the lines of a settings file.
    {1234, "%1, line %2: %3: %4", "%1, ред %2: %3: %4"},
    {1235, "%1, line %2 is not held by this unit: %3: %4",
     "%1, ред %2 не се поддържа от това устройство: %3: %4"},
    {1236, "%1 holds no settings line.", "%1 не съдържа нито един ред с настройка."},
    {1237,
     "Nothing was sent: this unit cannot hold %1 line(s) of the file; --skip-unsupported "
     "sends the rest.",
     "Нищо не е изпратено: това устройство не поддържа %1 ред(а) от файла; "
     "--skip-unsupported изпраща останалите."},
    {1238, "%1, line %2 was skipped, this unit cannot hold it: %3: %4",
     "%1, ред %2 е пропуснат, това устройство не го поддържа: %3: %4"},
    {1239, "upload: sends what the unit can hold and lists the lines it cannot.",
     "upload: изпраща каквото устройството поддържа и изброява редовете, които не поддържа."},
    {1240, "Lines of the file this unit cannot hold: %1",
     "Редове от файла, които това устройство не поддържа: %1"},
    {1250, "firmware: use this key file instead of the one found by default.",
     "firmware: използва този файл с ключ вместо намерения."},
    {1251, "Firmware key: %1", "FW ключ: %1"},
    {1252, "Firmware key: built-in key", "FW ключ: вграденият ключ"},
    // Settings backups before a factory reset or an update that loses the settings.
    // Why a firmware key file cannot be used (it never shows the password).
    {1300, "Monitor", "Монитор"},
    {1301, "Start", "Старт"},
    {1302, "Pause", "Пауза"},
    {1303, "Export CSV", "Експорт в CSV"},
    {1304, "Last 5 minutes", "Последните 5 минути"},
    {1305, "Last hour", "Последния час"},
    {1306, "Last 24 hours", "Последните 24 часа"},
    {1307, "Interval", "Интервал"},
    {1308, "Signal (%)", "Сигнал (%)"},
    {1309, "Voltage (V)", "Напрежение (V)"},
    {1310, "Min", "Мин."},
    {1311, "Max", "Макс."},
    {1312, "Last", "Последно"},
    {1313, "Changed %1", "Промяна: %1"},
    {1314, "No change yet", "Без промяна"},
    {1315, "CSV files (*.csv)|*.csv|All Files (*.*)|*.*",
     "CSV файлове (*.csv)|*.csv|Всички файлове (*.*)|*.*"},
    {1316, " s", " сек"},
    {1317, "Time", "Време"},
    {1318, "status: a reading every --interval seconds until Ctrl-C.",
     "status: показание на всеки --interval секунди до Ctrl-C."},
    {1319, "seconds between the readings of status --watch, 1 to 60 (default 2).",
     "секунди между показанията на status --watch, от 1 до 60 (по подразбиране 2)."},
    {1320, "status --watch: CSV lines after a header line.",
     "status --watch: CSV редове след заглавен ред."},
    {1322, "--interval wants whole seconds from 1 to 60, not '%1'",
     "--interval иска цели секунди от 1 до 60, а не '%1'"},
    {1323, "%1 goes only with status --watch", "%1 се използва само със status --watch"},
    {1324, "--csv and --json cannot be used together",
     "--csv и --json не могат да се използват заедно"},
    {1350, "settings backup", "резервно копие на настройките"},
    {1351, "the folder %1 cannot be made", "папката %1 не може да бъде създадена"},
    {1352, "Settings backed up to %1", "Настройките са запазени в %1"},
    {1353, "factory-reset, firmware: do not save the settings to the backups folder first.",
     "factory-reset, firmware: не запазва първо настройките в папката с резервни копия."},
    {1354,
     "print the result as one JSON object on standard output (status --watch: one per "
     "reading, a line each); messages stay on standard error.",
     "извежда резултата като един JSON обект на стандартния изход (status --watch: по един "
     "на отчитане, всеки на свой ред); съобщенията остават на стандартния изход за грешки."},
    // The firmware transfer's rate on a terminal: bytes per second, time left.
    {1355, "%1/s, %2 left", "%1/s, остават %2"},
    // korvel-mkfw: a key file of one's own and a test image.
    {1356, "Write a new key file with a random password (readable by you only), then stop.",
     "Записва нов файл с ключ със случайна парола (четим само от вас) и спира."},
    {1357, "Write a test image of this firmware version to the one file named, then stop.",
     "Записва тестов образ с тази версия на фърмуера в посочения файл и спира."},
    {1358, "Size of the test image in bytes (default 4096).",
     "Размер на тестовия образ в байтове (по подразбиране 4096)."},
    {1359, "Key file written: %1. Keep it private: whoever has it can make firmware files.",
     "Файлът с ключ е записан: %1. Пазете го: който го има, може да създава файлове с фърмуер."},
    {1360, "%1 exists already; nothing was written.", "%1 вече съществува; нищо не е записано."},
    {1361, "Test image written: %1 (version %2, %3 bytes).",
     "Тестовият образ е записан: %1 (версия %2, %3 байта)."},
    {1362, "Not a firmware version such as 2.15: %1", "Не е версия на фърмуер като 2.15: %1"},
    {1363, "Not a size in bytes: %1", "Не е размер в байтове: %1"},
    {1400, "the file cannot be read", "файлът не може да бъде прочетен"},
    {1401, "the file is not a valid ini file", "файлът не е валиден ini файл"},
    {1402, "[Firmware] Base must be a whole number from 0 to 255",
     "[Firmware] Base трябва да е цяло число от 0 до 255"},
    {1403, "[Firmware] Period must be a whole number from 1 to 255",
     "[Firmware] Period трябва да е цяло число от 1 до 255"},
    {1404, "[Firmware] StoredPassword must be 60 hexadecimal digits (30 bytes)",
     "[Firmware] StoredPassword трябва да е 60 шестнадесетични цифри (30 байта)"},
    // The filter of the settings and script file dialogs.
    {1405, "Text files (*.txt)|*.txt|All Files (*.*)|*.*",
     "Текстови файлове (*.txt)|*.txt|Всички файлове (*.*)|*.*"},
    {1450, "Values: start-up defaults, not read from a unit",
     "Стойности: началните, не са прочетени от устройство"},
    {1451, "Values: read from this unit (serial number %1)",
     "Стойности: прочетени от това устройство (сериен № %1)"},
    {1452, "Values: read from the unit with serial number %1, not from this one",
     "Стойности: прочетени от устройството със сериен № %1, не от това"},
    {1453, "Values: loaded from file %1", "Стойности: заредени от файл %1"},
    {1454, "Values: from several sources; %1 not read from this unit nor loaded from a file",
     "Стойности: от няколко източника; %1 не са прочетени от това устройство, нито заредени от "
     "файл"},
    {1455, "Values: read over an earlier connection", "Стойности: прочетени при по-ранна връзка"},
    {1456,
     "The values of %1 were not read from %2 nor loaded from a file.\nUpload them to %2 anyway?",
     "Стойностите на %1 не са прочетени от %2, нито заредени от файл.\nДа бъдат ли записани в %2 "
     "въпреки това?"},
    {1457, "the unit with serial number %1", "устройството със сериен № %1"},
    {1458, "the connected unit", "свързаното устройство"},
    {1460, "Not connected", "Няма връзка"},
    {1461, "Searching for a unit...", "Търсене на устройство..."},
    {1462, "%1: %2, serial number %3", "%1: %2, сериен № %3"},
    {1463, "%1: %2", "%1: %2"},
    {1464, "USB device lost (%1); waiting for it to come back",
     "USB устройството е изгубено (%1); изчакване да се появи отново"},
    {1465, "Device lost: %1", "Връзката с устройството е изгубена: %1"},
    {1466, "The search found no unit", "Търсенето не намери устройство"},
    {1467, "Done: %1", "Готово: %1"},
    {1468, "Failed: %1", "Неуспех: %1"},
    {1469, "%1...", "%1..."},
    {1470, "%1 failed.\n%2", "%1 - неуспешно.\n%2"},
    {1471, "Saved to %1", "Записано в %1"},
    {1472, "Could not connect to %1.\n%2", "Неуспешно свързване с %1.\n%2"},
    {1473, "Connected to %1", "Свързано с %1"},
    {1474, "Save the unit's settings to a backup file before %1?",
     "Да бъдат ли записани настройките на устройството в резервен файл преди %1?"},
    {1475, "Backup saved to %1", "Резервното копие е записано в %1"},
    {1476, "factory settings", "фабричните настройки"},
    {1477, "the firmware update", "обновяването на фърмуера"},
    {1478, "Loaded from %1", "Заредено от %1"},
    {1481, "Numbers: not read from this unit", "Номера: не са прочетени от това устройство"},
    {1482, "Numbers: read from this unit", "Номера: прочетени от това устройство"},
    {1483, "Numbers: loaded from file %1", "Номера: заредени от файл %1"},
    {1484, "Line %1: %2", "Ред %1: %2"},
    {1485, "Values: before the factory reset: the unit now holds its factory settings",
     "Стойности: отпреди фабричното нулиране: устройството вече съдържа фабричните си настройки"},
    {1486, "Values: before the firmware update: the update cleared the unit's settings",
     "Стойности: отпреди обновяването на фърмуера: обновяването изтри настройките на устройството"},
    {1487, "Numbers: before the factory reset: the unit now holds its factory settings",
     "Номера: отпреди фабричното нулиране: устройството вече съдържа фабричните си настройки"},
    {1488, "Numbers: before the firmware update: the update cleared the unit's settings",
     "Номера: отпреди обновяването на фърмуера: обновяването изтри настройките на устройството"},
    {1489, "Values: written to this unit (serial number %1)",
     "Стойности: записани в това устройство (сериен № %1)"},
    {1490, "Values: typed by the operator", "Стойности: въведени от оператора"},
    {1491, "%1; %2 typed by the operator", "%1; %2 въведени от оператора"},
    {1492, "%1; upload stopped part-way: %2 of %3 written",
     "%1; записът спря по средата: записани %2 от %3"},
    {1493, "Values: read from or written to this unit (serial number %1)",
     "Стойности: прочетени от или записани в това устройство (сериен № %1)"},
    {1494, "Numbers: read from or written to this unit",
     "Номера: прочетени от или записани в това устройство"},
    {1495, "Numbers: %1 of %2 rows read from this unit",
     "Номера: %1 от %2 реда прочетени от това устройство"},
    {1496, "Numbers: typed by the operator", "Номера: въведени от оператора"},
    {1497, "Not connected (device lost: %1)", "Няма връзка (връзката е изгубена: %1)"},
    {1530, "Save the unit's settings (serial number %2) to a backup file before %1?",
     "Да бъдат ли записани настройките на устройството (сериен номер %2) в резервен файл "
     "преди %1?"},
    {1531, "Open folder", "Отвори папката"},
    {1540, "upload: read back what was written and compare; a difference fails.",
     "upload: прочита обратно записаното и го сравнява; разлика е неуспех."},
    {1541, "Verify", "Проверка"},
    {1542, "The unit holds %1 value(s) other than written.",
     "Устройството държи %1 стойност(и), различни от записаните."},
    {1543, "Invalid value for %1: %2 (seconds from %3 to %4)",
     "Невалидна стойност за %1: %2 (секунди от %3 до %4)"},
    {1544,
     "firmware: how long to wait for the unit's next chunk request (default 60; 0: no bound).",
     "firmware: колко да се чака следващата заявка за част от устройството (по подразбиране 60; 0: "
     "без ограничение)."},
    {1545, "restart: how long to wait for the unit to start again (default 10).",
     "restart: колко да се чака устройството да стартира отново (по подразбиране 10)."},
    {1546, "restart: do not wait for the unit to start again.",
     "restart: не чака устройството да стартира отново."},
    {1547, "Values in %1 this unit does not take (shown, refused at upload):",
     "Стойности в %1, които устройството не приема (показани, отказват се при запис):"},
    {1600, "the folder %1 does not exist", "папката %1 не съществува"},
    {1601, "nothing can be written in the folder %1: %2", "в папката %1 не може да се записва: %2"},
    // korvel-cli: a file refused before the port opens, how far a stopped operation got, a
    // unit in its bootloader, the port tried.
    {1602, "Cannot save to %1: %2", "Не може да се запише в %1: %2"},
    {1604, "%1 of %2 read", "прочетени %1 от %2"},
    {1605, "%1 of %2 written; the unit holds a mix of old and new values",
     "записани %1 от %2; устройството държи смесица от стари и нови стойности"},
    {1606, "nothing written (0 of %1); the unit holds what it held",
     "нищо не е записано (0 от %1); устройството държи предишните си стойности"},
    {1607, "%1 of %2 script lines sent", "изпратени %1 от %2 реда на скрипта"},
    {1608, "The unit is in its bootloader: only a firmware update (firmware) and info can run.",
     "Устройството е в своя зареждащ модул: могат да се изпълнят само обновяване на фърмуера "
     "(firmware) и info."},
    {1609, "port tried: %1", "опитан порт: %1"},
    // The file dialog's words for what a file is, which Qt's own Bulgarian texts lack.
    {1800, "Folder", "Папка"},
    {1801, "File", "Файл"},
    {1802, "%1 File", "Файл %1"},
    {1803, "Drive", "Дял"},
    {1804, "Shortcut", "Пряк път"},
};

// Compares each entry with the one before it. Because the test is >=, a repeated id fails as
// surely as one out of order: two entries with 507 fail, and so does 509 placed before 508. A
// one-entry table passes because the loop never runs.
constexpr bool StrictlyAscending() {
    for (std::size_t i = 1; i < std::size(kEntries); ++i) {
        // For the current table the last pair compared is 1803 and 1804.
        if (kEntries[i - 1].id >= kEntries[i].id) {
            return false;
        }
    }
    return true;
}
// A failing check stops the build. Otherwise an out-of-order edit would make lower_bound in
// LoadText miss entries and return empty text with no error.
static_assert(StrictlyAscending(), "string table ids must be unique and ascending");

// The only mutable state here. It starts as English, is changed only by SetUiLanguage, and is read
// by UiLanguage and by every LoadText call.
quint16 g_uiLanguage = LangEnglish;

} // namespace

// Always LangEnglish or LangBulgarian, since SetUiLanguage stores nothing else.
quint16 UiLanguage() {
    return g_uiLanguage;
}

// Any other id is ignored without a report and the previous language stays. A caller that needs to
// know whether the switch took can compare UiLanguage afterwards. Strings LoadText has already
// returned are separate QString values and keep their old language.
void SetUiLanguage(quint16 languageId) {
    // The check is on the value passed, so an id that names neither language leaves the state as
    // it was, not reset to English.
    if (languageId == LangBulgarian || languageId == LangEnglish) {
        g_uiLanguage = languageId;
    }
}

// Finds the id by bisection over the sorted table and returns its text in the current language,
// after the code page round trip. Unknown ids give an empty QString rather than an error, so a
// caller cannot tell a missing entry from a blank one. No entry in the table is blank.
QString LoadText(quint16 id) {
    // Zero is not in the table, whose lowest id is 1. This only skips the search: lower_bound
    // would stop on entry 1, and the id check below would give the same empty result.
    if (id == 0) {
        // A default-constructed QString, so both isEmpty() and isNull() are true for callers that
        // test either.
        return {};
    }
    const auto end = std::end(kEntries);
    // Finds the first entry whose id is not less than the key. For 104 it stops on 104 itself. For
    // 103, which is absent, it also stops on 104. For 2000 it runs past 1804 to the end.
    const auto it = std::lower_bound(std::begin(kEntries), end, id,
                                     [](const Entry& e, quint16 key) { return e.id < key; });
    // Covers both kinds of miss: the end for an id above 1804, or a neighbour's id for a gap such
    // as 103. Returning that neighbour's text would show an unrelated label.
    if (it == end || it->id != id) {
        return {};
    }
    // Chosen on each call, so a SetUiLanguage switch affects the next LoadText. Markers come back
    // as written. Most texts use %1 and %2 for QString::arg, but 320 holds %0.2f and 332 and 333
    // hold %s, so each caller must fill the text the way its own markers need. File-dialog filters
    // such as 360 and 1315 come back with the | separators as written.
    const char* utf8 = g_uiLanguage == LangBulgarian ? it->bulgarian : it->english;
    // The rest of the tool works in code page 1251; show the text as it will end up there.
    return FromCp1251(ToCp1251(QString::fromUtf8(utf8)));
}

// Returns ids in table order, so they are ascending and never repeat, by the static_assert. A loop
// over the result with LoadText reaches every entry exactly once in either language.
std::vector<quint16> StringTableIds() {
    std::vector<quint16> ids;
    // Reserves the exact count, so the pushes below never reallocate.
    ids.reserve(std::size(kEntries));
    // Reads the constexpr array in place; only the ids are copied out, never the texts.
    for (const Entry& e : kEntries) {
        ids.push_back(e.id);
    }
    return ids;
}

// Built once on the first call and kept for the whole run, so the returned reference stays valid.
// Each pair holds an id from kEntries, 500 "None" through 507 "Voice+Outs toggle", with the
// numbers 0 to 7 in the same order: the nth text goes with n.
const ValueList& IncomingCallList() {
    // Holds ids, not text, so nothing here depends on the language in force when the list is first
    // built.
    static const ValueList list{{500, 0}, {501, 1}, {502, 2}, {503, 3},
                                {504, 4}, {505, 5}, {506, 6}, {507, 7}};
    return list;
}

// Same form for 508 "None", 509 "Voice", 510 "SMS" and 511 "Both", with 0 to 3. It uses its own
// ids 508 and 509 even though their texts match 500 and 501 in both languages, so each list's
// wording can change on its own.
const ValueList& InputActionList() {
    // The numbers run 0 to 3, so this list has four pairs against eight in IncomingCallList.
    static const ValueList list{{508, 0}, {509, 1}, {510, 2}, {511, 3}};
    return list;
}
