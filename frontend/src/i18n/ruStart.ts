// The Russian texts of the screens that come with the entry module (the login, the error pages,
// the error boundary, the toasts' titles and the component kit's close label): the login paints
// with these alone; the whole catalogue (ru.ts, which holds these too) follows with the first
// lazily loaded screen.
export const ruStart = {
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
