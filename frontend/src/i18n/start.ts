// The texts of the screens that come with the entry module (the login, the error pages, the
// error boundary, the toasts' titles and the component kit's close label), in both languages:
// the login paints with these alone; each whole catalogue (ru.ts, uz.ts, which hold these too)
// follows with the first lazily loaded screen.
export const ru = {
  loading: 'Загрузка...',
  title: { error: 'Ошибка', success: 'Успешно', enter_system: 'Вход в систему' },
  error: {
    login_failed: 'Ошибка входа',
    no_printer: 'Принтер не найден. Проверьте настройки принтера.',
    app_starting: 'Приложение ещё запускается — повторите через мгновение',
    validation_failed: 'Проверьте правильность заполнения полей',
    unknown_error: 'Неизвестная ошибка',
    login_is_required: 'Введите логин',
    login_too_long: 'Логин не длиннее 50 символов',
    password_too_long: 'Пароль не длиннее 50 символов',
  },
  auth: {
    login: 'Логин',
    password: 'Пароль',
    sign_in: 'Войти',
    show_password: 'Показать пароль',
    hide_password: 'Скрыть пароль',
    caps_lock_on: 'Включён Caps Lock',
    language: 'Язык',
  },
  common: { close: 'Закрыть' },
  error_page: {
    not_found_title: 'Страница не найдена!',
    not_found_text: 'Запрошенная страница не существует.',
    go_home: 'На главную',
    access_denied_title: 'Доступ запрещён',
    access_denied_text: 'У вас нет прав доступа к этой странице.',
    something_went_wrong: 'Что-то пошло не так:',
  },
};

export const uz = {
  loading: 'Yuklanmoqda...',
  title: { error: 'Xato', success: 'Muvaffaqiyatli', enter_system: 'Tizimga kirish' },
  error: {
    login_failed: 'Kirishda xato',
    no_printer: 'Printer topilmadi. Printer sozlamalarini tekshiring.',
    app_starting: "Ilova hali ishga tushmoqda — birozdan keyin qayta urinib ko'ring",
    validation_failed: "Maydonlar to'g'ri to'ldirilganini tekshiring",
    unknown_error: "Noma'lum xato",
    login_is_required: 'Loginni kiriting',
    login_too_long: 'Login 50 belgidan oshmasin',
    password_too_long: 'Parol 50 belgidan oshmasin',
  },
  auth: {
    login: 'Login',
    password: 'Parol',
    sign_in: 'Kirish',
    show_password: "Parolni ko'rsatish",
    hide_password: 'Parolni yashirish',
    caps_lock_on: 'Caps Lock yoqilgan',
    language: 'Til',
  },
  common: { close: 'Yopish' },
  error_page: {
    not_found_title: 'Sahifa topilmadi!',
    not_found_text: "So'ralgan sahifa mavjud emas.",
    go_home: 'Bosh sahifaga',
    access_denied_title: 'Kirish taqiqlangan',
    access_denied_text: "Bu sahifaga kirish huquqingiz yo'q.",
    something_went_wrong: "Nimadir noto'g'ri ketdi:",
  },
};
